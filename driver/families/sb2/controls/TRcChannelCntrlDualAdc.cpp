#include "TRcChannelCntrlDualAdc.h"

#include "TRcADCDual_PN59653.h"

TRcChannelCntrlDualAdc::TRcChannelCntrlDualAdc(DDrPartList& list, const UTlIniFile& ini,
                                               const TRcDescBoardA& boardDesc, const TRcChanDesc& chanDesc,
                                               TRcCalAdcMap& adcMap, TRcCalDelayMap& delayMap,
                                               HW_Control* control)
    : TRcChannelCntrlComposite(list, chanDesc)
{
    if (chanDesc.GetIntChanNbr() % 2 == 0)
        m_adc = std::make_unique<TRcADCDual_PN59653>(ini, boardDesc, chanDesc, adcMap, delayMap, control);
}

TRcChannelCntrlDualAdc::~TRcChannelCntrlDualAdc() = default;

void TRcChannelCntrlDualAdc::AddAdcToLoadLists(HW_Control* control)
{
    if (m_adc != nullptr)
        m_adc->AddToLoadLists(control);
}

DDrSettlingTime TRcChannelCntrlDualAdc::ConfigureAdc(const TRcLUVSetup& luv, const TRcChannelSetup& channel,
                                                     const TRcBoardConfA& conf,
                                                     const TRcCalibratorA* calibrator)
{
    DDrSettlingTime settling;
    if (m_adc != nullptr && m_partner != nullptr)
        settling = m_adc->ConfigureForNewSetup(*m_partner, channel, luv, conf, calibrator);
    m_partner = nullptr;
    return settling;
}
