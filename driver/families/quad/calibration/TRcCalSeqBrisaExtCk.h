#pragma once

#include "TRcCalSeqBrisa.h"

class TRcCalFlags;
class TRcDescBrisa;

// The fast calibration on the external clock: no frequency is stepped; the
// TDC step runs on the external input unless the module is a sync-bus
// slave.
class TRcCalSeqBrisaExtCk : public TRcCalSeqBrisa
{
public:
    TRcCalSeqBrisaExtCk(const char* name, const TRcCalPartList& parts, const CalibrateWhichDDR& which,
                        TRcCalibratorMeasuresA& measures, const TRcDescBoardA& boardDesc,
                        const TRcDescBrisa& desc, const TRcCalDescBrisa& calDesc, const TRcCalFlags& flags);
    ~TRcCalSeqBrisaExtCk() override;

private:
    void AddChannel_ExtCk(const TRcChanDesc& channel, const TRcCalDescBrisa& calDesc,
                          TRcCalibratorMeasuresA& measures);
};
