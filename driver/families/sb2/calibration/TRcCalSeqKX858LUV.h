#pragma once

#include "TRcCalSeqKX858.h"

class DDrDescA;

// The full calibration of a KX858-family board on one path only.
class TRcCalSeqKX858LUV : public TRcCalSeqKX858
{
public:
    // The module descriptor is not read.
    TRcCalSeqKX858LUV(const char* serial, const MvPath& path, int32_t inputs, int32_t impedances,
                      int32_t nbrMemories, bool generator, TRcCalibratorMeasuresA& measures,
                      const TRcDescBoardA& boardDesc, const DDrDescA& desc, const TRcCalDescKX858& calDesc,
                      const TRcCalPartList& parts);
    ~TRcCalSeqKX858LUV() override;
};
