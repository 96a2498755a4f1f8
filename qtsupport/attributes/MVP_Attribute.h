#pragma once

#include "MVP_AttributeRange.h"

#include <QString>

// An instrument attribute as the settings editor holds it: its name, its
// range and its value as text.
class MVP_Attribute
{
public:
    MVP_Attribute();
    MVP_Attribute(const QString& name, const MVP_AttributeRange& range, const QString& value);
    MVP_Attribute(const MVP_Attribute& other) = default;
    MVP_Attribute& operator=(const MVP_Attribute& other) = default;
    virtual ~MVP_Attribute();

    bool operator==(const MVP_Attribute& other) const;

    const QString& Name() const { return m_name; }
    const QString& Value() const { return m_value; }
    MVP_AttributeRange Range() const { return m_range; }
    QString AttrType() const;

private:
    QString m_name;
    MVP_AttributeRange m_range;
    QString m_value;
};
