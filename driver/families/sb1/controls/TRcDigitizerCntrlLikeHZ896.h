#pragma once

#include "TRcDigitizerCntrlStd.h"

// The digitizer control of the HZ896 boards: the standard control with the
// path selector's register map on every board.
class TRcDigitizerCntrlLikeHZ896 : public TRcDigitizerCntrlStd
{
public:
    // The previous digitizer's control is found on a sync-bus-1 board.
    TRcDigitizerCntrlLikeHZ896(TRcBoard* board, const TRcDesc& desc, const TRcChanDesc& chanDesc,
                               const TRcCalAdcMap& adcMap, const TRcCalDelayMap& delayMap,
                               const TRcCalibratorSampEffDtCycle& sampEff, HW_Control* control,
                               int32_t digitizerIndex);
};
