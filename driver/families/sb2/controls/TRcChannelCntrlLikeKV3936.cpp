#include "TRcChannelCntrlLikeKV3936.h"

#include "TRcChannelCntrl1MOhmCompact.h"

TRcChannelCntrlLikeKV3936::TRcChannelCntrlLikeKV3936(DDrPartList& list, TRcCalPartList& calPartList,
                                                     TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                                     TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap,
                                                     TRcCalIbiasMap& ibiasMap, const UTlIniFile& ini,
                                                     const TRcDescBoardA& boardDesc,
                                                     const TRcChanDesc& chanDesc, HW_Control* control)
    : TRcChannelCntrlDualAdc(list, ini, boardDesc, chanDesc, adcMap, delayMap, control)
{
    SetFrontEnd(std::make_unique<TRcChannelCntrl1MOhmCompact>(list, calPartList, timers, calDesc, adcMap,
                                                              ibiasMap, ini, chanDesc, control));
}

TRcChannelCntrlLikeKV3936::~TRcChannelCntrlLikeKV3936() = default;
