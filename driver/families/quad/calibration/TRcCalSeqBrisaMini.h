#pragma once

#include "TRcCalSeqBrisa.h"

class TRcCalFlags;
class TRcDescBrisa;

// The mini calibration: the TDC, unless the module is a sync-bus slave.
class TRcCalSeqBrisaMini : public TRcCalSeqBrisa
{
public:
    TRcCalSeqBrisaMini(const char* name, const TRcCalPartList& parts, TRcCalibratorMeasuresA& measures,
                       const TRcDescBoardA& boardDesc, const TRcCalDescBrisa& calDesc);
    ~TRcCalSeqBrisaMini() override;
};
