#pragma once

#include "TRcCalSeqBrisa.h"

class TRcCalFlags;
class TRcDescBrisa;

// The calibration of one path: the DDR2 banks, the path, then the TDC
// unless the module is a sync-bus slave.
class TRcCalSeqBrisaLUV : public TRcCalSeqBrisa
{
public:
    TRcCalSeqBrisaLUV(const char* name, const TRcCalPartList& parts, MvPath path, int32_t nbrImpedances,
                      const CalibrateWhichDDR& which, TRcCalibratorMeasuresA& measures,
                      const TRcDescBoardA& boardDesc, const TRcDescBrisa& desc,
                      const TRcCalDescBrisa& calDesc);
    ~TRcCalSeqBrisaLUV() override;
};
