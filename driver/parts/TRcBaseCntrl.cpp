#include "TRcBaseCntrl.h"

#include "TRcRegisterCoding.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "UTlIniFile.h"

#include <algorithm>

namespace {

constexpr uint32_t BaseResetBit = 0x00020000;
constexpr uint32_t BaseResetBoth = 0x00060000;
constexpr uint32_t BaseAnalogPower = 0x40000000;
constexpr uint32_t BaseLedColors[] = {0x00080000, 0x00100000, 0x00180000};
constexpr uint32_t BaseFpgaReadMode = 0x80000000;
constexpr uint32_t BaseBigEndianDMA = 0x40000000;
constexpr uint32_t BaseForceDMA32 = 0x80000000;
constexpr uint32_t BaseSARBits = 0x00030000;
constexpr TRcDescBoardA::Tbase BaseLastTimebaseWithoutSAR = 5;
constexpr int32_t BaseFunctionSettingsAddress = 0x31C;

} // namespace

std::atomic<int32_t> TRcBaseCntrl::s_minimalSettlingTime{0};

TRcBaseCntrl::TRcBaseCntrl(HW_Control* control, const TRcDescBoardA::Tbase& type, const UTlIniFile& ini)
    : m_control(control), m_mainControl1(std::make_unique<HW_Reg32BitWO>(control, "Main Control Register 1",
                                                                         MainControl1Address)),
      m_mainStatus1(std::make_unique<HW_Reg32BitRO>(control, "Main Status Register 1", MainControl1Address)),
      m_mainControl4(
          std::make_unique<HW_Reg32BitWO>(control, "Main Control Register 4", MainControl4Address)),
      m_boardCapabilities(
          std::make_unique<HW_Reg32BitRO>(control, "Board Capabilities", BoardCapabilitiesAddress)),
      m_boardFunctionSettings(
          std::make_unique<HW_Reg32BitWO>(control, "Board Function Settings", BaseFunctionSettingsAddress)),
      m_timebaseType(type)
{
    int32_t settling = 0;
    if (ini.GetValueAsLong("TRCBASECNTRL_MINIMUMSETTLINGTIME_US=", settling)) {
        s_minimalSettlingTime = settling;
    }
}

TRcBaseCntrl::~TRcBaseCntrl() = default;

void TRcBaseCntrl::Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const
{
    TRcRegisterCoding::Write(list, reg, value);
}

void TRcBaseCntrl::AddToLoadLists(HW_Control* control)
{
    m_loadListsAdded = true;
    control->AddToList(m_mainControl4.get(), "LED");
    control->AddToList(m_mainControl1.get(), "Reset");
    control->AddToList(m_mainControl4.get(), "PowerOff");
    control->AddToList(m_boardCapabilities.get(), "Capabilities");
}

void TRcBaseCntrl::AddBoardFunctioSettingsToLoadLists(const char* name, HW_Control* control) const
{
    control->AddToList(m_boardFunctionSettings.get(), name);
}

uint32_t TRcBaseCntrl::ResetWord(const ResetType& type)
{
    return type == 0 ? BaseResetBit : type == 1 ? BaseResetBoth : 0;
}

void TRcBaseCntrl::ConfigureForReset(const ResetType& type)
{
    m_mainControl1->SetVal(ResetWord(type));
}

DDrStatus TRcBaseCntrl::Reset(HW_ListExec& list, const ResetType& type)
{
    ::Write(list, *m_mainControl1, ResetWord(type));
    return DDrStatus();
}

DDrStatus TRcBaseCntrl::ResetNow()
{
    HW_ListExec list("ResetNow");
    ::Write(list, *m_mainControl1, BaseResetBoth);
    return list.Execute(m_control->GetDevice());
}

void TRcBaseCntrl::ConfigureForSetupReload()
{
    m_mainControl1->SetVal(static_cast<uint32_t>(m_mainControl1Value));
}

DDrStatus TRcBaseCntrl::ConfReload(HW_ListExec& list)
{
    ::Write(list, *m_mainControl1, static_cast<uint32_t>(m_mainControl1Value));
    return DDrStatus();
}

uint32_t TRcBaseCntrl::PowerWord(const PowerState& state) const
{
    const uint32_t loaded = m_mainControl4->GetLoadedVal();
    return state != 0 ? loaded | BaseAnalogPower : loaded & ~BaseAnalogPower;
}

DDrStatus TRcBaseCntrl::Power(HW_ListExec& list, const PowerState& state)
{
    ::Write(list, *m_mainControl4, PowerWord(state));
    return DDrStatus();
}

void TRcBaseCntrl::SetPowerBit(const PowerState& state)
{
    m_mainControl4->SetVal(PowerWord(state));
}

DDrStatus TRcBaseCntrl::SetLEDColor(HW_ListExec& list, MvLedColor color)
{
    uint32_t word = m_mainControl4->GetLoadedVal() & ~LedMask;
    if (color >= 1 && color <= 3) {
        word |= BaseLedColors[color - 1];
    }
    ::Write(list, *m_mainControl4, word);
    return DDrStatus();
}

void TRcBaseCntrl::SetFPGAReadMode(const FPGAReadModes& mode)
{
    auto word = static_cast<uint32_t>(m_boardFunctionSettings->Get());
    if (mode == 0) {
        word &= ~BaseFpgaReadMode;
    } else if (mode == 1) {
        word |= BaseFpgaReadMode;
    }
    m_boardFunctionSettings->SetVal(word);
}

void TRcBaseCntrl::SetBigEndianDMA(bool bigEndian)
{
    const uint32_t word = m_boardFunctionSettings->RequestedVal() & ~BaseBigEndianDMA;
    m_boardFunctionSettings->SetVal(bigEndian ? word | BaseBigEndianDMA : word);
}

DDrStatus TRcBaseCntrl::ReadCapabilities()
{
    HW_ListExec list("Capabilities");
    ::Read(list, *m_boardCapabilities, nullptr);
    return list.Execute(m_control->GetDevice());
}

uint32_t TRcBaseCntrl::GetCapabilities() const
{
    return m_boardCapabilities->GetReadVal();
}

void TRcBaseCntrl::TakeCapabilities(uint32_t word)
{
    m_boardCapabilities->Read(word);
}

bool TRcBaseCntrl::HasBigEndianDMA() const
{
    const uint32_t capabilities = m_boardCapabilities->GetReadVal();
    return capabilities != NotAnswering && (capabilities & BaseBigEndianDMA) != 0;
}

bool TRcBaseCntrl::HasForceDMA32Support() const
{
    const uint32_t capabilities = m_boardCapabilities->GetReadVal();
    return capabilities != NotAnswering && (capabilities & BaseForceDMA32) != 0;
}

bool TRcBaseCntrl::HasSARSupport(bool zkbusInUse) const
{
    const uint32_t capabilities = m_boardCapabilities->GetReadVal();
    if (zkbusInUse || m_timebaseType <= BaseLastTimebaseWithoutSAR || capabilities == NotAnswering) {
        return false;
    }
    return (capabilities & BaseSARBits) == BaseSARBits;
}

// A minimum below 0 asks for none: taken as unsigned it would make every
// load sleep the longest a board sleeps, some 35 minutes.
DDrSettlingTime TRcBaseCntrl::GetMinimalSettlingTime() const
{
    return DDrSettlingTime(static_cast<uint32_t>(std::max(0, s_minimalSettlingTime.load())));
}
