#include "TRcCalResyncMap.h"

double TRcCalResyncMap::GetDelta(const TRcCalResyncIndex&, double) const
{
    return 0.0;
}
