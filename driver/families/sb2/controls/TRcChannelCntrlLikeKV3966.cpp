#include "TRcChannelCntrlLikeKV3966.h"

#include "TRcChannelCntrlJIB368.h"

TRcChannelCntrlLikeKV3966::TRcChannelCntrlLikeKV3966(DDrPartList& list, TRcCalPartList& calPartList,
                                                     TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                                     TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap,
                                                     const UTlIniFile& ini, const TRcDescBoardA& boardDesc,
                                                     const TRcChanDesc& chanDesc, HW_Control* control)
    : TRcChannelCntrlDualAdc(list, ini, boardDesc, chanDesc, adcMap, delayMap, control)
{
    SetFrontEnd(std::make_unique<TRcChannelCntrlJIB368>(list, calPartList, timers, calDesc, adcMap, chanDesc,
                                                        control));
}

TRcChannelCntrlLikeKV3966::~TRcChannelCntrlLikeKV3966() = default;
