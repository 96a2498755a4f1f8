#include "TRcDigitizerCntrlA.h"

#include "MvStatusCodes.h"

TRcDigitizerCntrlA::TRcDigitizerCntrlA(const TRcDesc& desc, const TRcChanDesc& chanDesc, int32_t index)
    : m_index(index), m_chanDesc(&chanDesc), m_desc(&desc)
{}

TRcDigitizerCntrlA::~TRcDigitizerCntrlA() = default;

int32_t TRcDigitizerCntrlA::ConfigureForGenStart(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

DDrSettlingTime TRcDigitizerCntrlA::ConfigureForGenSetup(HW_ListExec*, const TRcInstrSetup&,
                                                         const GEnCommonCntrl&, const GEnCaliber&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcDigitizerCntrlA::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

int32_t TRcDigitizerCntrlA::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

int32_t TRcDigitizerCntrlA::ConfigureForGenStop(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

DDrSettlingTime TRcDigitizerCntrlA::ConfigureForInit(HW_ListExec&)
{
    return DDrSettlingTime();
}

DDrStatus TRcDigitizerCntrlA::GoToNextBank()
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

int32_t TRcDigitizerCntrlA::EndDataReadout()
{
    return 0;
}

int32_t TRcDigitizerCntrlA::ReadSparSvValue(int32_t)
{
    return -1;
}

DDrStatus TRcDigitizerCntrlA::ResetTimeStamps()
{
    return DDrStatus();
}

DDrStatus TRcDigitizerCntrlA::SelfCheck()
{
    return DDrStatus();
}

void TRcDigitizerCntrlA::SetDMA64Bits(bool, bool, bool) {}

DDrStatus TRcDigitizerCntrlA::TestDDrMemory(int32_t, int32_t, int32_t, int32_t*, int32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcDigitizerCntrlA::WriteLookUpTableInTOR(const TRcTOR866LookUpTable&, int32_t)
{
    return DDrStatus();
}
