#pragma once

#include "TRcCalSeqBrisa.h"

class TRcCalFlags;
class TRcDescBrisa;

// The full calibration: the DDR2 banks, every path of the board, then the
// TDC unless the module is a sync-bus slave.
class TRcCalSeqBrisaFull : public TRcCalSeqBrisa
{
public:
    TRcCalSeqBrisaFull(const char* name, const TRcCalPartList& parts, int32_t nbrImpedances,
                       const CalibrateWhichDDR& which, TRcCalibratorMeasuresA& measures,
                       const TRcDescBoardA& boardDesc, const TRcDescBrisa& desc,
                       const TRcCalDescBrisa& calDesc);
    ~TRcCalSeqBrisaFull() override;
};
