#include "TRcChannelCntrlSamplerVex.h"

#include "MvStatusCodes.h"

TRcChannelCntrlSamplerVex::TRcChannelCntrlSamplerVex(DDrPartList& parts, const TRcChanDesc& chanDesc,
                                                     HW_Control* control)
    : TRcChannelCntrlA(parts, "To Be Done", 0, 0, 0, 0, 0, chanDesc), m_control(control)
{}

TRcChannelCntrlSamplerVex::~TRcChannelCntrlSamplerVex() = default;

DDrStatus TRcChannelCntrlSamplerVex::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlSamplerVex::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlSamplerVex::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlSamplerVex::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlSamplerVex::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

void TRcChannelCntrlSamplerVex::AddToLoadLists(HW_Control*) {}

DDrSettlingTime TRcChannelCntrlSamplerVex::ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&,
                                                                const TRcTriggerSetup&, const TRcBoardConfA&,
                                                                const TRcCalibratorA*)
{
    return DDrSettlingTime();
}

int32_t TRcChannelCntrlSamplerVex::GetCPLDInfo(int32_t)
{
    return -1;
}

DDrStatus TRcChannelCntrlSamplerVex::RetrieveCPLDValues()
{
    return DDrStatus();
}

HW_RegisterA* TRcChannelCntrlSamplerVex::SetRawTrigLevel(int32_t, int32_t)
{
    return nullptr;
}

DDrStatus TRcChannelCntrlSamplerVex::SwitchToSafe1MOhm()
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlSamplerVex::TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS,
                                                  MvBandWidthLimit, int32_t, int32_t, int32_t, int32_t,
                                                  int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
