#include "TRcChannelCntrlLikeKV3066.h"

#include "TRcADC10Bits_AT84AS008.h"
#include "TRcChannelCntrlJIB368.h"

TRcChannelCntrlLikeKV3066::TRcChannelCntrlLikeKV3066(DDrPartList& list, TRcCalPartList& calPartList,
                                                     TRcCalTimers& timers, const TRcCalDescA& calDesc,
                                                     TRcCalAdcMap& adcMap, const UTlIniFile& ini,
                                                     const TRcDescBoardA& boardDesc,
                                                     const TRcChanDesc& chanDesc, HW_Control* control)
    : TRcChannelCntrlComposite(list, chanDesc),
      m_adc(std::make_unique<TRcADC10Bits_AT84AS008>(ini, boardDesc, chanDesc, adcMap, control))
{
    SetFrontEnd(std::make_unique<TRcChannelCntrlJIB368>(list, calPartList, timers, calDesc, adcMap, chanDesc,
                                                        control));
}

TRcChannelCntrlLikeKV3066::~TRcChannelCntrlLikeKV3066() = default;

void TRcChannelCntrlLikeKV3066::AddAdcToLoadLists(HW_Control* control)
{
    m_adc->AddToLoadLists(control);
}

DDrSettlingTime TRcChannelCntrlLikeKV3066::ConfigureAdc(const TRcLUVSetup& luv,
                                                        const TRcChannelSetup& channel,
                                                        const TRcBoardConfA& conf,
                                                        const TRcCalibratorA* calibrator)
{
    return m_adc->ConfigureForNewSetup(channel, luv, conf, calibrator);
}
