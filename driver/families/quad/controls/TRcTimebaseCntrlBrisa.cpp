#include "TRcTimebaseCntrlBrisa.h"

#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcCalPartList.h"
#include "TRcInstrSetup.h"
#include "TRcPLL_ADF4106.h"
#include "TRcSupportSetup.h"
#include "TRcTbSetup.h"
#include "TRcZkbusSetup.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t BrisaFen863Base = 0x1A00;
constexpr uint32_t BrisaPllBase = 0xB20;
constexpr TRcFEN863::DelayRegisterNaming BrisaDelayNaming = 1;
constexpr UTlVar::Status BrisaTbCurrent = UTlVar::Status::Coherent;
constexpr uint32_t BrisaClockStartStop = 0x10000000;
constexpr uint32_t BrisaAdcReset = 0x08000000;
constexpr uint32_t BrisaResetType2Word = 0x10800000;
constexpr TRcBaseCntrl::ResetType BrisaResetWithClock = 2;
constexpr uint32_t BrisaAdcResetWait = 10;
constexpr uint32_t BrisaMainControl1Bus = 0x700000;
constexpr uint32_t BrisaMainControl1BusTrigger2 = 0x600000;
constexpr uint32_t BrisaMainControl1Alone = 0x400000;
constexpr uint32_t BrisaMainControl1ClockSlave = 0x80000;
constexpr uint32_t BrisaMainControl4Bus10MHz = 0x40000000;
constexpr uint32_t BrisaMainControl4Own = 0x40020000;
constexpr uint32_t BrisaMainControl4ClockSlave = 0x40000;
constexpr uint32_t BrisaMainControl4Always = 0x2000000;
constexpr int32_t BrisaInitSettling = 100000;
constexpr double BrisaThresholdSlope = 0.042667;
constexpr double BrisaThresholdOrigin = 128.0;
constexpr double BrisaThresholdMax = 255.0;
constexpr uint32_t BrisaThresholdShift = 20;
constexpr uint32_t BrisaWriteBankFailed = 0xFFFFFFFF;
constexpr uint32_t BrisaWriteBankFlag = 0x80000000;
constexpr TRcTimebaseCntrlA::RequiredOperation BrisaLoad = 1;
constexpr TRcTimebaseCntrlA::RequiredOperation BrisaLoadAndAdjust = 2;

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

DDrBoardId TRcTimebaseCntrlBrisa::Board() const
{
    return DDrBoardId(static_cast<uint32_t>(m_control != nullptr ? m_control->GetBoardId() : 0));
}

DDrStatus TRcTimebaseCntrlBrisa::Reset(HW_ListExec& list, const ResetType& type)
{
    if (type == BrisaResetWithClock) {
        Write(&list, m_mainControl13.get(), BrisaResetType2Word);
    }
    DDrStatus status;
    status.KeepWorse(TRcBaseCntrl::Reset(list, type));
    return status;
}

void TRcTimebaseCntrlBrisa::ConfigureForAdcReset(HW_ListExec& list)
{
    const uint32_t held = m_mainControl13->RequestedVal();
    ::Write(list, *m_mainControl13, held | BrisaAdcReset, " -> Reset ADCs");
    ::Write(list, *m_mainControl13, held & ~BrisaAdcReset, " -> Reset ADCs");
    Wait1us(list, BrisaAdcResetWait);
}

void TRcTimebaseCntrlBrisa::ConfigureForClockStop(HW_ListExec& list)
{
    ::Write(list, *m_mainControl13, m_mainControl13->RequestedVal() & ~BrisaClockStartStop,
            " -> Disable CSTSP");
}

void TRcTimebaseCntrlBrisa::ConfigureForClockStart(HW_ListExec& list)
{
    const uint32_t held = m_mainControl13->RequestedVal();
    ::Write(list, *m_mainControl13, held & ~BrisaClockStartStop, " -> Reset CSTSP");
    ::Write(list, *m_mainControl13, held | BrisaClockStartStop, " -> Enable CSTSP");
}

void TRcTimebaseCntrlBrisa::CodeBanks(HW_ListExec* list, const TRcInstrSetup& setup)
{
    const TRcTbSetup* timebase = setup.GetTbSetup();
    const double volts = timebase != nullptr ? timebase->GetExtClkThreshold(BrisaTbCurrent) : 0.0;
    const double code = std::clamp(std::trunc(volts * 1000.0 * BrisaThresholdSlope + BrisaThresholdOrigin),
                                   0.0, BrisaThresholdMax);
    Write(list, m_extClockLevel.get(), static_cast<uint32_t>(code) << BrisaThresholdShift);
    m_readBank = 0;
    m_pendingBank = 0;
    m_nbrBanks = timebase != nullptr ? timebase->GetMemBanks(BrisaTbCurrent) : 1;
    Write(list, m_ssrNumBank.get(), m_nbrBanks == 1 ? 0u : static_cast<uint32_t>(m_nbrBanks));
    Write(list, m_ssrNSegPerBank.get(),
          static_cast<uint32_t>(timebase != nullptr ? timebase->GetMemSegments(BrisaTbCurrent) : 1));
    Write(list, m_ssrRdBNum.get(), 0);
}

DDrSettlingTime TRcTimebaseCntrlBrisa::ConfigureForInit(HW_ListExec& list, const TRcInstrSetup& setup)
{
    DDrSettlingTime settling = TRcTimebaseCntrlA::ConfigureForInit(list, setup);
    m_pll->Init(list);
    settling |= m_fen863.ConfigureForInitAndStart(list, setup, *m_descBoard);
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(Board());
    const TRcSupportSetup* support = setup.GetSupportSetup(Board());
    const bool clockSlave = zkbus != nullptr && zkbus->IsAClockSlave();
    uint32_t control1 = BrisaMainControl1Alone;
    if (zkbus != nullptr && zkbus->GetZKBusClock() != 0) {
        control1 = zkbus->GetZKBusTrigger() == 2 ? BrisaMainControl1BusTrigger2 : BrisaMainControl1Bus;
        control1 |= clockSlave ? BrisaMainControl1ClockSlave : 0;
    }
    m_mainControl1Value = static_cast<int32_t>(control1);
    ::Write(list, *m_mainControl1, control1);
    uint32_t control4 = (support != nullptr && support->GetSystemBus10MHz()) || clockSlave
                            ? BrisaMainControl4Bus10MHz
                            : BrisaMainControl4Own;
    control4 |= (clockSlave ? BrisaMainControl4ClockSlave : 0) | BrisaMainControl4Always;
    if (m_mainControl4->HasKnownState()) {
        control4 |= m_mainControl4->GetLoadedVal() & LedMask;
    }
    ::Write(list, *m_mainControl4, control4);
    settling |= DDrSettlingTime(BrisaInitSettling);
    CodeBanks(&list, setup);
    ::Write(list, *m_mainControl13, 0, " -> Reset CSTSP");
    ::Write(list, *m_mainControl13, BrisaClockStartStop, " -> Enable CSTSP");
    return settling;
}

DDrSettlingTime TRcTimebaseCntrlBrisa::ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                            const TRcBoardConfA& conf, const TRcCalibratorA*,
                                                            RequiredOperation* required)
{
    DDrSettlingTime settling = GetMinimalSettlingTime();
    CodeMainControl1(list, setup, conf);
    settling |= CodeMainControl4(list, setup, conf, 0);
    HW_ListExec own("FEN863 New Setup");
    m_fen863.ConfFull(list != nullptr ? *list : own, setup, conf);
    const int32_t checksum = m_fen863.GetCrc();
    const bool unchanged = checksum == m_fen863Checksum;
    m_fen863Checksum = checksum;
    CodeBanks(list, setup);
    Write(list, m_mainControl13StopClock.get(), unchanged ? BrisaClockStartStop : 0);
    Write(list, m_mainControl13.get(), BrisaClockStartStop);
    if (required != nullptr) {
        *required = unchanged ? BrisaLoad : BrisaLoadAndAdjust;
    }
    if (list != nullptr) {
        list->AddSettling(settling);
    }
    return settling;
}

DDrStatus TRcTimebaseCntrlBrisa::AcqDataReady(bool* ready)
{
    if (ready == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    *ready = false;
    const uint32_t value = m_ssrWrBNum->GetReadVal();
    if (value == BrisaWriteBankFailed) {
        return MORVANE_ERROR_IO_READ;
    }
    const uint32_t bank = value & ~BrisaWriteBankFlag;
    *ready =
        bank != 0 && bank != static_cast<uint32_t>(m_pendingBank) ? true : (value & BrisaWriteBankFlag) != 0;
    return DDrStatus();
}

DDrStatus TRcTimebaseCntrlBrisa::GoToNextBank()
{
    const int32_t next = m_readBank + 1;
    m_ssrRdBNum->SetVal(static_cast<uint32_t>(next));
    m_pendingBank = next;
    DDrStatus status;
    if (m_control != nullptr) {
        const int32_t code = m_control->Load("SSRReadBank");
        if (code != 0) {
            status.KeepWorse(DDrStatus(code));
        }
    }
    // A count below 1 (no configuration yet) cycles as one bank.
    m_readBank = next % std::max(m_nbrBanks, 1);
    return status;
}

DDrStatus TRcTimebaseCntrlBrisa::ForceTriggerHWLike(const HWTrigType& type)
{
    return DDrStatus(m_fen863.ForceTriggerHWLike(type).GetCode());
}
