#include "TRcDigitizerCntrlLikeKV3966DDrMemory.h"

#include "TRcDDrMemoryLikeKX858.h"

TRcDigitizerCntrlLikeKV3966DDrMemory::TRcDigitizerCntrlLikeKV3966DDrMemory(
    DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs, TRcBoard* board, const UTlIniFile& ini,
    const TRcDesc& desc, const TRcChanDesc& chanDesc, TRcBaseCntrl* baseCntrl, HW_Control* control,
    int32_t index, TRcDigitizerCntrlA* partner)
    : TRcDigitizerCntrlLikeKV3966(board, ini, desc, chanDesc, baseCntrl, control, index, partner),
      m_memory(
          std::make_unique<TRcDDrMemoryLikeKX858>(parts, calParts, attrs, GetTor866Nb1(), control,
                                                  static_cast<TRcDDrMemoryA::ControllerPosition>(index / 2)))
{}

TRcDigitizerCntrlLikeKV3966DDrMemory::~TRcDigitizerCntrlLikeKV3966DDrMemory()
{
    m_memory.reset();
}

DDrStatus TRcDigitizerCntrlLikeKV3966DDrMemory::SelfCheck()
{
    return m_memory->SelfCheck();
}

DDrStatus TRcDigitizerCntrlLikeKV3966DDrMemory::TestDDrMemory(int32_t a, int32_t b, int32_t c, int32_t* d,
                                                              int32_t* e)
{
    return m_memory->TestDDrMemory(a, b, c, d, e);
}
