#pragma once

#include "MV_TValidator.h"

#include <QDoubleValidator>

// The validator of a real field: it judges the number before the first
// blank, adds the unit when it is missing, turns a typed prefix letter into
// the written form at once ('1.5m' becomes '1.5 mV'), clamps values to the
// base range (first sub-range's minimum to last sub-range's maximum, 15
// decimals) and writes them. A replaced list is announced by
// QValidator::changed(), also when the bounds stay the same.
class MV_DoubleValidator : public QDoubleValidator, public MV_TValidator<double>
{
    Q_OBJECT

public:
    static constexpr int Decimals = 15;

    explicit MV_DoubleValidator(QObject* parent = nullptr);
    MV_DoubleValidator(const QList<MV_DoubleRange>& ranges, const Z_Property* tree,
                       QObject* parent = nullptr);
    // A validator with the other's parent and every setting of it.
    MV_DoubleValidator(const MV_DoubleValidator& other);
    MV_DoubleValidator& operator=(const MV_DoubleValidator& other);
    ~MV_DoubleValidator() override;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
    // One sub-range [bottom, top] whose step is the third argument.
    void setRange(double bottom, double top, int step = 0);

    int Precision() const { return DigitsOrPrecision(); }
    void SetPrecision(int precision) { SetDigitsOrPrecision(precision); }

protected:
    double Bottom() const override { return bottom(); }
    double Top() const override { return top(); }
    void SetBaseRange(double bottom, double top) override;
    void RangesReplaced() override;

private:
    void SetUp();
};
