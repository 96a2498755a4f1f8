#pragma once

#include "SC_TreeText.h"
#include "Z_Exception.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Texts cross between the property trees and Qt in the trees' own coding
// (SC_TreeText.h): Latin-1 where it holds them, UTF-8 for the others.
inline Z_String SC_ZText(const QString& text)
{
    return Z_String(SC_TreeBytes(text).constData());
}

inline QString SC_QText(const Z_String& text)
{
    return SC_TreeString(text.Data());
}

[[noreturn]] inline void SC_Throw(const QString& message, uint32_t code)
{
    throw Z_Exception(SC_ZText(message), code);
}

// Whether a text can name a node of a tree and be read back as that name:
// the bracket text ends a name at the first "=", holds no bracket in it and
// drops the white space around it. A name is also written as the string
// value of the references to its setup, which lose the outer marks of a
// quoted text: 'Fast' would name a definition that its references, reading
// Fast, no longer find. A text with a lone surrogate would not read back
// either.
inline bool SC_IsNodeName(const QString& name)
{
    const QByteArray bytes = SC_TreeBytes(name);
    return !name.contains(QLatin1Char('=')) && !name.contains(QLatin1Char('[')) &&
           !name.contains(QLatin1Char(']')) && name.trimmed() == name &&
           SC_TreeString(bytes.constData()) == name &&
           !Z_Property::StringProperlyQuoted(Z_String(bytes.constData()));
}

// The tree of a text; null for a text without a property or with bad syntax.
inline std::unique_ptr<Z_Property> SC_TreeOrNull(const QString& text)
{
    try {
        return Z_Property::FromText(SC_TreeBytes(text).constData());
    } catch (const Z_Exception&) {
        return nullptr;
    }
}
