#pragma once

#include "TRcCalSeqBrisa.h"

class TRcCalFlags;
class TRcDescBrisa;

// The fast calibration of the user's settings: the DDR2 banks, the named
// channel or every channel at the user's full scale and bandwidth, then the
// TDC unless the module is a sync-bus slave.
class TRcCalSeqBrisaFast : public TRcCalSeqBrisa
{
public:
    TRcCalSeqBrisaFast(const char* name, const TRcCalPartList& parts, const CalibrateWhichDDR& which,
                       TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                       const TRcDescBrisa& desc, const TRcCalDescBrisa& calDesc, const TRcCalFlags& flags);
    ~TRcCalSeqBrisaFast() override;

private:
    void AddChannel_Fast(const TRcChanDesc& channel, const TRcCalDescBrisa& calDesc,
                         TRcCalibratorMeasuresA& measures);
};
