#pragma once

#include <cstdint>

class Z_Property;
struct IviRangeTable;

// An attribute's kind as its description names it: "long", "double",
// "string" (1, 2, 3), else "unknown".
const char* IS_AttributeTypeName(int32_t type);

// Appends a range table to an attribute's description: "rangeType"
// ("ranges" for a ranged table, "discrete" for a discrete or coerced one),
// one child per entry before the end entry, numbered from 1 (the text of a
// discrete entry, the coerced value of a coerced one, "min", "max" and
// "step" of a ranged one), then "count".
void IS_AppendRangeTable(Z_Property& out, const IviRangeTable& table);
