#pragma once

#include "TRcCalSeqKX823.h"

class TRcDescBoardA;

// The full calibration of a KX823-family board on one path only.
class TRcCalSeqKX823LUV : public TRcCalSeqKX823
{
public:
    TRcCalSeqKX823LUV(const char* serial, const MvPath& path, int32_t inputs, int32_t impedances,
                      bool ddrPresent, TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                      const TRcCalDescA& calDesc, const TRcCalPartList& parts);
    ~TRcCalSeqKX823LUV() override;
};
