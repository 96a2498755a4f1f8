#pragma once

#include "TRcCalibratorValueA.h"
#include "UTlInterpolator.h"

// The sampling delay of one converter: its delay DAC code per converter
// rate, with the noise of its delay measure and the delay its whole DAC
// spans, both in picoseconds (the noise -1 until measured).
class TRcCalibratorDelayValue : public TRcCalibratorValueA
{
public:
    TRcCalibratorDelayValue(int32_t defaultCode, double dacRange);

    // Forgets the codes; the noise and the DAC range stay.
    void Clear() override;

    UTlInterpolator delays;
    double sigma = -1.0;
    double dacRange;
};
