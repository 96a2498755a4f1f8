#pragma once

#include "MV_TValidator.h"

#include <QIntValidator>

// The validator of an integer field: it judges what the user types (a
// number, optionally a blank and one of the prefixes k, M, G, T, then the
// unit, which it adds when it is missing), clamps values to the base range
// (first sub-range's minimum to last sub-range's maximum) and writes them.
// A replaced list is announced by QValidator::changed(), also when the
// bounds stay the same.
class MV_IntValidator : public QIntValidator, public MV_TValidator<int>
{
    Q_OBJECT

public:
    explicit MV_IntValidator(QObject* parent = nullptr);
    // The big step rule is "log2" here.
    MV_IntValidator(const QList<MV_IntRange>& ranges, const Z_Property* tree, QObject* parent = nullptr);
    // A validator with the other's parent and every setting of it.
    MV_IntValidator(const MV_IntValidator& other);
    MV_IntValidator& operator=(const MV_IntValidator& other);
    ~MV_IntValidator() override;

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;
    // One sub-range [bottom, top] without a step.
    void setRange(int bottom, int top);

    int Digits() const { return DigitsOrPrecision(); }
    void SetDigits(int digits) { SetDigitsOrPrecision(digits); }

protected:
    int Bottom() const override { return bottom(); }
    int Top() const override { return top(); }
    void SetBaseRange(int bottom, int top) override;
    void RangesReplaced() override;

private:
    void SetUp();
};
