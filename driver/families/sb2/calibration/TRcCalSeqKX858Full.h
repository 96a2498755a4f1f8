#pragma once

#include "TRcCalSeqKX858.h"

class DDrDescA;

// The full calibration of a KX858-family board: every path.
class TRcCalSeqKX858Full : public TRcCalSeqKX858
{
public:
    // The module descriptor is not read.
    TRcCalSeqKX858Full(const char* serial, int32_t inputs, int32_t impedances, int32_t nbrMemories,
                       bool generator, TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                       const DDrDescA& desc, const TRcCalDescKX858& calDesc, const TRcCalPartList& parts);
    ~TRcCalSeqKX858Full() override;
};
