#include "TRcChannelCntrlComposite.h"

TRcChannelCntrlComposite::TRcChannelCntrlComposite(DDrPartList& list, const TRcChanDesc& chanDesc)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, chanDesc)
{}

TRcChannelCntrlComposite::~TRcChannelCntrlComposite() = default;

DDrStatus TRcChannelCntrlComposite::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlComposite::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlComposite::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlComposite::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlComposite::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcChannelCntrlComposite::AddToLoadLists(HW_Control* control)
{
    m_frontEnd->AddToLoadLists(control);
    AddAdcToLoadLists(control);
}

DDrSettlingTime TRcChannelCntrlComposite::ConfigureForNewSetup(const TRcLUVSetup& luv,
                                                               const TRcChannelSetup& channel,
                                                               const TRcTriggerSetup& trigger,
                                                               const TRcBoardConfA& conf,
                                                               const TRcCalibratorA* calibrator)
{
    DDrSettlingTime settling = ConfigureAdc(luv, channel, conf, calibrator);
    settling |= m_frontEnd->ConfigureForNewSetup(luv, channel, trigger, conf, calibrator);
    return settling;
}

int32_t TRcChannelCntrlComposite::GetCPLDInfo(int32_t item)
{
    return m_frontEnd->GetCPLDInfo(item);
}

DDrStatus TRcChannelCntrlComposite::RetrieveCPLDValues()
{
    return m_frontEnd->RetrieveCPLDValues();
}

HW_RegisterA* TRcChannelCntrlComposite::SetRawTrigLevel(int32_t level, int32_t comparator)
{
    return m_frontEnd->SetRawTrigLevel(level, comparator);
}

DDrStatus TRcChannelCntrlComposite::SwitchToSafe1MOhm()
{
    return m_frontEnd->SwitchToSafe1MOhm();
}

DDrStatus TRcChannelCntrlComposite::TestCalParam(const TRcChanConf& conf, const MvCalParam& param,
                                                 MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t a,
                                                 int32_t b, int32_t comparator, int32_t trigCoupling,
                                                 int32_t* outLong, double* outDouble)
{
    HandSetupsToFrontEnd();
    return m_frontEnd->TestCalParam(conf, param, fullScale, bwLimit, a, b, comparator, trigCoupling, outLong,
                                    outDouble);
}

// The front end was built on a copy of the channel's descriptor when the
// board was made; the instrument enters the channel's setups later, and
// only into this control's descriptor. The front end reads them from its
// own, so it gets them as they are now, none once the instrument took them
// back.
void TRcChannelCntrlComposite::HandSetupsToFrontEnd()
{
    TRcChanDesc& frontEnd = m_frontEnd->GetChanDesc();
    frontEnd.SetDigSetupP(m_chanDesc.GetDigSetupUserP(), UTlSetupBase::Visibility::Publish);
    frontEnd.SetDigSetupP(m_chanDesc.GetDigSetupCalP(), UTlSetupBase::Visibility::Calibration);
    frontEnd.SetDigSetupP(m_chanDesc.GetDigSetupFCntrP(), UTlSetupBase::Visibility::Private);
}
