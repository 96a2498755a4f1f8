#pragma once

#include "TRcChannelCntrlDualAdc.h"

class TRcCalAdcMap;
class TRcCalDelayMap;
class TRcCalDescA;
class TRcCalPartList;
class TRcCalTimers;

// The channel control of the KV3966 front end: the JIB368 front end and,
// on even channels, the pair's dual converter.
class TRcChannelCntrlLikeKV3966 : public TRcChannelCntrlDualAdc
{
public:
    TRcChannelCntrlLikeKV3966(DDrPartList& list, TRcCalPartList& calPartList, TRcCalTimers& timers,
                              const TRcCalDescA& calDesc, TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap,
                              const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                              const TRcChanDesc& chanDesc, HW_Control* control);
    ~TRcChannelCntrlLikeKV3966() override;
};
