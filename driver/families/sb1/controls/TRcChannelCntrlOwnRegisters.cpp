#include "TRcChannelCntrlOwnRegisters.h"

#include "MvStatusCodes.h"

#include <cstdio>

TRcChannelCntrlOwnRegisters::TRcChannelCntrlOwnRegisters(DDrPartList& list, const TRcChanDesc& chanDesc)
    : TRcChannelCntrlA(list, "To Be Done", 0, 0, 0, 0, 0, chanDesc)
{}

DDrStatus TRcChannelCntrlOwnRegisters::Power(HW_ListExec&, const PowerState&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlOwnRegisters::Init(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlOwnRegisters::Reset(HW_ListExec&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlOwnRegisters::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlOwnRegisters::GetRegisters(std::list<HW_RegisterA*>&)
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlOwnRegisters::RetrieveCPLDValues()
{
    return DDrStatus();
}

HW_RegisterA* TRcChannelCntrlOwnRegisters::SetRawTrigLevel(int32_t, int32_t)
{
    return nullptr;
}

DDrStatus TRcChannelCntrlOwnRegisters::SwitchToSafe1MOhm()
{
    return DDrStatus();
}

DDrStatus TRcChannelCntrlOwnRegisters::TestCalParam(const TRcChanConf&, const MvCalParam&, MvFixedFS,
                                                    MvBandWidthLimit, int32_t, int32_t, int32_t, int32_t,
                                                    int32_t*, double*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

std::string TRcChannelCntrlOwnRegisters::RegisterName(const char* format) const
{
    char text[100];
    std::snprintf(text, sizeof text, format, static_cast<long>(m_chanDesc.GetIntChanNbr()));
    return text;
}
