#include "TRcTriggerCntrlA.h"

#include "TRcRegisterCoding.h"

#include "HW_ListExec.h"
#include "HW_RegisterA.h"

TRcTriggerCntrlA::TRcTriggerCntrlA(DDrPartList&, TRcCalPartList&, const TRcDescBoardA& boardDesc,
                                   const TRcChanDesc& trigIn, const TRcChanDesc& trigIn2, const TRcPart::Id&)
    : m_trigType(boardDesc.GetTriggerType()), m_trigInDesc(trigIn), m_trigIn2Desc(trigIn2)
{}

TRcTriggerCntrlA::~TRcTriggerCntrlA() = default;

int32_t TRcTriggerCntrlA::ConfigureForGenStart(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

DDrSettlingTime TRcTriggerCntrlA::ConfigureForGenSetup(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

DDrSettlingTime TRcTriggerCntrlA::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

int32_t TRcTriggerCntrlA::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}

void TRcTriggerCntrlA::Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const
{
    TRcRegisterCoding::Write(list, reg, value);
}
