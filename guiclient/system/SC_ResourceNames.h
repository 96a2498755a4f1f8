#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class Z_Property;

// Resource names: an instrument's name (the decimal text of its serial
// number), or that name followed by a sub-resource between "<" and ">".

// The text from the first "<" on; empty for an instrument.
QString SC_ResourceSuffix(const QString& resource);
// The text after the last "<" up to the next ">"; the whole text without "<".
QString SC_SubResourceOf(const QString& resource);
// -1 without "ch"; the sub-resource without its first two characters as a
// decimal number otherwise (0 when that is no number).
int32_t SC_ChannelNumberOf(const QString& resource);
// The text before the first "<".
QString SC_InstrumentNameOf(const QString& resource);
// The distinct instrument names of the resources, in order of first use.
QStringList SC_InstrumentNamesOfResources(const QStringList& resources);
// The text of the first property of that name anywhere in the tree (its
// siblings included), "not found" when there is none.
QString SC_PropertyString(const Z_Property& tree, const QString& name);
// A copy of a meta node alone, without the siblings that follow it (an
// empty meta node of its name for any other node).
Z_Property SC_LoneCopy(const Z_Property& node);
