#include "TRcChannelCntrlLikeFRT1006.h"

#include "MvStatusCodes.h"

TRcChannelCntrlLikeFRT1006::TRcChannelCntrlLikeFRT1006(DDrPartList& list, const UTlIniFile&,
                                                       const TRcDescBoardA&, const TRcChanDesc& channel,
                                                       HW_Control*)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, channel)
{}

TRcChannelCntrlLikeFRT1006::~TRcChannelCntrlLikeFRT1006() = default;

DDrStatus TRcChannelCntrlLikeFRT1006::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlLikeFRT1006::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlLikeFRT1006::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlLikeFRT1006::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlLikeFRT1006::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlLikeFRT1006::ConfFull(HW_ListExec&, const TRcInstrSetup&, const TRcBoardConfA&)
{
    return DDrStatus();
}

void TRcChannelCntrlLikeFRT1006::AddToLoadLists(HW_Control*) {}

DDrSettlingTime TRcChannelCntrlLikeFRT1006::ConfigureForNewSetup(const TRcLUVSetup&, const TRcChannelSetup&,
                                                                 const TRcTriggerSetup&, const TRcBoardConfA&,
                                                                 const TRcCalibratorA*)
{
    return DDrSettlingTime(0);
}

int32_t TRcChannelCntrlLikeFRT1006::GetCPLDInfo(int32_t)
{
    return -1;
}

DDrStatus TRcChannelCntrlLikeFRT1006::RetrieveCPLDValues()
{
    return DDrStatus();
}

HW_RegisterA* TRcChannelCntrlLikeFRT1006::SetRawTrigLevel(int32_t, int32_t)
{
    return nullptr;
}

DDrStatus TRcChannelCntrlLikeFRT1006::SwitchToSafe1MOhm()
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlLikeFRT1006::TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS,
                                                   MvBandWidthLimit, int32_t, int32_t, int32_t, int32_t,
                                                   int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
