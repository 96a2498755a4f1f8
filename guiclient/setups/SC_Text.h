#pragma once

#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Texts cross between the property trees and Qt as 8-bit Latin-1.
inline Z_String SC_ZText(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

inline QString SC_QText(const Z_String& text)
{
    return QString::fromLatin1(text.Data());
}

[[noreturn]] inline void SC_Throw(const QString& message, uint32_t code)
{
    throw Z_Exception(SC_ZText(message), code);
}

// Whether a text can name a node of a tree and be read back as that name:
// the bracket text ends a name at the first "=", holds no bracket in it and
// drops the white space around it. A name is also written as the string
// value of the references to its setup, which cross as Latin-1 and lose the
// outer marks of a quoted text: 'Fast' would name a definition that its
// references, reading Fast, no longer find.
inline bool SC_IsNodeName(const QString& name)
{
    const QByteArray latin1 = name.toLatin1();
    return !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('[')) &&
           !name.contains(QLatin1Char(']')) && name.trimmed() == name &&
           QString::fromLatin1(latin1) == name &&
           !Z_Property::StringProperlyQuoted(Z_String(latin1.constData()));
}

// The tree of a text; null for a text without a property or with bad syntax.
inline std::unique_ptr<Z_Property> SC_TreeOrNull(const QString& text)
{
    try {
        return Z_Property::FromText(text.toLatin1().constData());
    } catch (const Z_Exception&) {
        return nullptr;
    }
}
