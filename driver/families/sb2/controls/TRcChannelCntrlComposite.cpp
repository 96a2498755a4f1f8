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
    return m_frontEnd->TestCalParam(conf, param, fullScale, bwLimit, a, b, comparator, trigCoupling, outLong,
                                    outDouble);
}
