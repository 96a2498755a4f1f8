#include "TRcMezzanineA.h"

#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlA.h"

TRcMezzanineA::TRcMezzanineA(DDrPartList& list, const std::string& name, int32_t mezzanineIndex,
                             int32_t value1, int32_t value2, int32_t value3, int32_t value4, int32_t value5)
    : TRcPart(list, name, value1, value2, value3, value4, value5, IdMezzanine0 + mezzanineIndex)
{}

DDrStatus TRcMezzanineA::ConfigureForTorWindowCaptureCal(HW_ListExec&)
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcMezzanineA::ConfigureForTorChannelAlignCal(HW_ListExec&)
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcMezzanineA::EndTorAdcPortCal(HW_ListExec&)
{
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

DDrStatus TRcMezzanineA::ConfigureForGenStart(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

DDrSettlingTime TRcMezzanineA::ConfigureForGenSetup(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcMezzanineA::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrStatus TRcMezzanineA::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

DDrStatus TRcMezzanineA::ConfigureForGenStop(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrStatus();
}

TRcChannelCntrlA* TRcMezzanineA::GetChannelCntrl(const TRcChanDesc& chan) const
{
    return GetChannelCntrl(chan.GetIntChanNbr());
}

uint32_t TRcMezzanineA::GetCPLDReg(HW_Control* control, HW_RegisterA* reg)
{
    return TRcChannelCntrlA::GetCPLDReg(control, reg);
}
