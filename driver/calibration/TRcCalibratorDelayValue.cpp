#include "TRcCalibratorDelayValue.h"

TRcCalibratorDelayValue::TRcCalibratorDelayValue(int32_t defaultCode, double range)
    : TRcCalibratorValueA(TypeDac), delays(defaultCode), dacRange(range)
{}

void TRcCalibratorDelayValue::Clear()
{
    delays.Clear();
}
