#include "SC_Attribute.h"

#include "MV_DoubleRange.h"
#include "MV_IntRange.h"
#include "SC_SystemConfiguration.h"

SC_Attribute::SC_Attribute() : MVP_Attribute(QStringLiteral("undefined"), MVP_AttributeRange(), QString()) {}

SC_Attribute::SC_Attribute(const QStringList& cuids, const QString& name)
    : MVP_Attribute(name, MVP_AttributeRange(), QString()), m_cuids(cuids)
{
    Refresh();
}

SC_Attribute::~SC_Attribute() = default;

QStringList SC_Attribute::DiscreteValues() const
{
    const MVP_AttributeRange range = Range();
    return range.DiscreteStrings(range.Tree());
}

QList<MV_DoubleRange> SC_Attribute::DoubleRanges() const
{
    QList<MV_DoubleRange> ranges;
    Range().DoubleRanges(ranges);
    return ranges;
}

QList<MV_IntRange> SC_Attribute::IntRanges() const
{
    QList<MV_IntRange> ranges;
    Range().LongRanges(ranges);
    return ranges;
}

bool SC_Attribute::IsRangeValid() const
{
    return Range().IsValid();
}

void SC_Attribute::SetValue(const QString& value)
{
    MVP_Attribute::operator=(MVP_Attribute(Name(), Range(), value));
}

void SC_Attribute::SetRange(const MVP_AttributeRange& range)
{
    MVP_Attribute::operator=(MVP_Attribute(Name(), range, Value()));
}

QString SC_Attribute::ResourceAttributeName(int index) const
{
    const QString cuid = index >= 0 && index < m_cuids.size() ? m_cuids.at(index) : QString();
    const QStringList pieces = cuid.split(QLatin1Char('<'));
    const QString unit = pieces.size() > 1 ? QLatin1Char('<') + pieces.at(1) : QString();
    return unit + Name();
}

void SC_Attribute::Refresh()
{
    SC_SystemConfiguration::instance()->RefreshAttribute(*this);
}
