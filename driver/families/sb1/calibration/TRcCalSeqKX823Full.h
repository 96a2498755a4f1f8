#pragma once

#include "TRcCalSeqKX823.h"

class TRcDescBoardA;

// The full calibration of a KX823-family board: every path, every channel
// of each path's combination, every input, impedance, full scale and
// bandwidth limit.
class TRcCalSeqKX823Full : public TRcCalSeqKX823
{
public:
    TRcCalSeqKX823Full(const char* serial, int32_t inputs, int32_t impedances, bool ddrPresent,
                       TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                       const TRcCalDescA& calDesc, const TRcCalPartList& parts);
    ~TRcCalSeqKX823Full() override;
};
