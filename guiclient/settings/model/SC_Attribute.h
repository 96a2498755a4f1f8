#pragma once

#include "MVP_Attribute.h"
#include "MvExport.h"

#include <QList>
#include <QString>
#include <QStringList>

class MV_DoubleRange;
class MV_IntRange;

// One instrument attribute as the settings editor carries it: name, range,
// value text and the resources (cuids) the value applies to. A record made
// for cuids fills its range and value from the instruments.
class MV_EXPORT SC_Attribute : public MVP_Attribute
{
public:
    SC_Attribute();
    // Throws Z_Exception (0x800A3004) without a system configuration.
    SC_Attribute(const QStringList& cuids, const QString& name);
    SC_Attribute(const SC_Attribute& other) = default;
    SC_Attribute& operator=(const SC_Attribute& other) = default;
    ~SC_Attribute() override;

    QStringList Cuids() const { return m_cuids; }
    QStringList DiscreteValues() const;
    QList<MV_DoubleRange> DoubleRanges() const;
    QList<MV_IntRange> IntRanges() const;
    bool IsRangeValid() const;
    void SetValue(const QString& value);
    void SetRange(const MVP_AttributeRange& range);
    // The unit part of cuid i (its first bracketed part, "<" included)
    // followed by the name.
    QString ResourceAttributeName(int index) const;
    // Range, then value, from the instruments; throws Z_Exception
    // (0x800A3004) without a system configuration.
    void Refresh();

private:
    QStringList m_cuids;
};
