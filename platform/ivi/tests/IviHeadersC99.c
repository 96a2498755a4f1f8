/* The stand-in's headers compile as C99: a C caller declares a call with
 * them and names a record's fields. */
#include "IviScopeDriver.h"

ViStatus IviHeadersC99FirstEntry(const IviRangeTable* table, ViReal64* value);

ViStatus IviHeadersC99FirstEntry(const IviRangeTable* table, ViReal64* value)
{
    if (table == 0 || table->rangeValues == 0 || table->rangeValues[0].cmdString == IVISIM_RANGE_END_STRING) {
        return IVISIM_ERROR_INVALID_VALUE;
    }
    *value = table->rangeValues[0].discreteOrMinValue;
    return IVISIM_SUCCESS;
}
