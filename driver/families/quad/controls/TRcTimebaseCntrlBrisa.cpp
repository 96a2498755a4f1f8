#include "TRcTimebaseCntrlBrisa.h"

#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "TRcCalPartList.h"
#include "TRcPLL_ADF4106.h"

namespace {

constexpr uint32_t BrisaFen863Base = 0x1A00;
constexpr uint32_t BrisaPllBase = 0xB20;
constexpr TRcFEN863::DelayRegisterNaming BrisaDelayNaming = 1;

int32_t BrisaExtClockLevelAddress(const TRcDescBoardA& desc)
{
    const TRcDescBoardA::TrigType type = desc.GetTriggerType();
    return type == 1 || type == 3 ? 0xA14 : 0xA38;
}

} // namespace

TRcTimebaseCntrlBrisa::TRcTimebaseCntrlBrisa(DDrPartList& parts, TRcCalPartList& calParts,
                                             const TRcCalTimers& timers, const TRcCalDescBrisa& calDesc,
                                             UTlAttrList& attrList, const TRcDescBoardA& desc,
                                             HW_Control* control, const UTlIniFile& ini)
    : TRcTimebaseCntrlA(desc, control, ini),
      m_fen863(attrList, parts, timers, calDesc, desc, control, BrisaDelayNaming, "FEN863", BrisaFen863Base),
      m_pll(std::make_unique<TRcPLL_ADF4106>(control, BrisaPllBase)),
      m_extClockLevel(
          std::make_unique<HW_Reg32BitWO>(control, "External Clock Level", BrisaExtClockLevelAddress(desc))),
      m_ssrNumBank(std::make_unique<HW_Reg32Bit>(control, "SSR NumBank", 0x320)),
      m_ssrNSegPerBank(std::make_unique<HW_Reg32Bit>(control, "SSR NSegPerBank", 0x324)),
      m_ssrWrBNum(std::make_unique<HW_Reg32BitRO>(control, "SSR WrBNum", 0x328)),
      m_ssrRdBNum(std::make_unique<HW_Reg32Bit>(control, "SSR RdBNum", 0x32C)),
      m_mainControl13(std::make_unique<HW_Reg32Bit>(control, "Main Control Register 13", 0x330)),
      m_mainControl13StopClock(
          std::make_unique<HW_Reg32Bit>(control, "Main Control Register 13 (Stop Clock)", 0x330))
{
    calParts.Add(&m_fen863);
}

TRcTimebaseCntrlBrisa::~TRcTimebaseCntrlBrisa() = default;

void TRcTimebaseCntrlBrisa::AddToLoadLists(HW_Control*) {}

DDrStatus TRcTimebaseCntrlBrisa::ForceTriggerHWLike(const HWTrigType& type)
{
    return DDrStatus(m_fen863.ForceTriggerHWLike(type).GetCode());
}
