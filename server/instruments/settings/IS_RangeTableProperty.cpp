#include "IS_RangeTableProperty.h"

#include "IS_RoundToDigits.h"
#include "MvAttributes.h"
#include "Z_Property.h"

namespace {

constexpr unsigned CoercedDigits = 15;

void AppendEntry(Z_Property& out, int32_t tableType, const IviRangeTableEntry& entry, int32_t number)
{
    const Z_String key(number);
    switch (tableType) {
    case IVI_VAL_DISCRETE:
        out.AddProperty(key, Z_String(entry.cmdString != nullptr ? entry.cmdString : ""));
        break;
    case IVI_VAL_COERCED:
        out.AddProperty(key, Z_String(entry.coercedValue, CoercedDigits));
        break;
    case IVI_VAL_RANGED: {
        Z_Property* item = out.AddProperty(key);
        item->AddProperty("min", IS_RoundToDigits(entry.discreteOrMinValue, IS_ReportedDigits));
        item->AddProperty("max", IS_RoundToDigits(entry.maxValue, IS_ReportedDigits));
        item->AddProperty("step", IS_RoundToDigits(entry.coercedValue, IS_ReportedDigits));
        break;
    }
    default:
        break;
    }
}

} // namespace

const char* IS_AttributeTypeName(int32_t type)
{
    switch (type) {
    case 1:
        return "long";
    case 2:
        return "double";
    case 3:
        return "string";
    default:
        return "unknown";
    }
}

void IS_AppendRangeTable(Z_Property& out, const IviRangeTable& table)
{
    const char* kind = table.type == IVI_VAL_RANGED                                      ? "ranges"
                       : table.type == IVI_VAL_DISCRETE || table.type == IVI_VAL_COERCED ? "discrete"
                                                                                         : "";
    out.AddProperty("rangeType", Z_String(kind));
    int32_t count = 0;
    for (const IviRangeTableEntry* entry = table.rangeValues;
         entry != nullptr && entry->cmdString != IVI_RANGE_TABLE_END_STRING; ++entry) {
        ++count;
        AppendEntry(out, table.type, *entry, count);
    }
    out.AddProperty("count", count);
}
