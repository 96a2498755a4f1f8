#pragma once

#include <QString>

#include <cstdint>

class Z_Property;

// Looking up the keys of a settings tree, as the validators and the line
// edits save them. The keys are looked up below the tree: in a meta
// property's children, or in the chain itself when the tree is a chain of
// values (as a parsed text without an enclosing list is).
class MV_PropertyKeys
{
public:
    // The chain the keys are looked up in; null for an empty list.
    static const Z_Property* Below(const Z_Property& tree);

    // A number at any depth of the chain (a real is truncated for an
    // integer); the fallback when it is missing or the chain is null. A list
    // or a text in its place throws the tree's error.
    static int32_t Integer(const Z_Property* chain, const QString& name, int32_t fallback);
    static double Real(const Z_Property* chain, const QString& name, double fallback);
    // A text at any depth of the chain, when there is one.
    static bool Text(const Z_Property* chain, const QString& name, QString& text);
};
