#include "MVP_Attribute.h"

MVP_Attribute::MVP_Attribute() : m_name(QStringLiteral("undefined")) {}

MVP_Attribute::MVP_Attribute(const QString& name, const MVP_AttributeRange& range, const QString& value)
    : m_name(name), m_range(range), m_value(value)
{}

MVP_Attribute::~MVP_Attribute() = default;

bool MVP_Attribute::operator==(const MVP_Attribute& other) const
{
    return m_name == other.m_name && m_value == other.m_value && m_range == other.m_range;
}

QString MVP_Attribute::AttrType() const
{
    return m_range.AttrType();
}
