#pragma once

#include "TRcChannelCntrlDualAdc.h"

class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalDescA;
class TRcCalIbiasMap;
class TRcCalPartList;
class TRcCalTimers;

// The channel control of the KV3936 front end: the compact 1 MOhm front end
// and, on even channels, the pair's dual converter.
class TRcChannelCntrlLikeKV3936 : public TRcChannelCntrlDualAdc
{
public:
    TRcChannelCntrlLikeKV3936(DDrPartList& list, TRcCalPartList& calPartList, TRcCalTimers& timers,
                              const TRcCalDescA& calDesc, TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap,
                              TRcCalIbiasMap& ibiasMap, const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                              const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlLikeKV3936() override;
};
