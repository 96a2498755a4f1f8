#pragma once

class QString;
class Z_Property;

// A property tree in a text file: the children of the tree, in the
// property-tree syntax, the tree's own name left out.
//
// Null when the file cannot be opened or is no regular file (a folder, a
// device, a pipe); a syntax error reaches the caller as the property
// reader's exception, and so does a file cut short with lists left open.
// The caller owns the tree.
Z_Property* MV_ReadPropertyFile(const QString& path);
// False for a tree without children or a value, for one whose text would
// not read back under its names (a name holding '=' or a bracket, or
// beginning or ending in a blank), and when the file cannot be opened,
// written or put in place; the file is replaced whole, so a failure leaves
// what was there.
bool MV_WritePropertyFile(Z_Property& tree, const QString& path);
