#include "TRcDigitizerCntrlLikeKX858DDrMemory.h"

#include "TRcDDrMemoryLikeKX858.h"

TRcDigitizerCntrlLikeKX858DDrMemory::TRcDigitizerCntrlLikeKX858DDrMemory(
    DDrPartList& parts, TRcCalPartList& calParts, UTlAttrList& attrs, TRcBoardZkbus2* board,
    const UTlIniFile& ini, const TRcDesc& desc, const TRcChanDesc& chanDesc, TRcBaseCntrl* baseCntrl,
    TRcCalAdcMap& adcMap, const TRcCalibratorSampEffFir& sampEff, HW_Control* control, int32_t index)
    : TRcDigitizerCntrlLikeKX858(board, ini, desc, chanDesc, baseCntrl, adcMap, sampEff, control, index),
      m_memory(
          std::make_unique<TRcDDrMemoryLikeKX858>(parts, calParts, attrs, GetTor866Nb1(), control,
                                                  static_cast<TRcDDrMemoryA::ControllerPosition>(index / 2)))
{}

TRcDigitizerCntrlLikeKX858DDrMemory::~TRcDigitizerCntrlLikeKX858DDrMemory()
{
    m_memory.reset();
}

DDrStatus TRcDigitizerCntrlLikeKX858DDrMemory::SelfCheck()
{
    return m_memory->SelfCheck();
}

DDrStatus TRcDigitizerCntrlLikeKX858DDrMemory::TestDDrMemory(int32_t a, int32_t b, int32_t c, int32_t* d,
                                                             int32_t* e)
{
    return m_memory->TestDDrMemory(a, b, c, d, e);
}
