#include "AWgTimebaseCntrlStd.h"

#include "AWgCommonCntrlStd.h"
#include "AWgDesc.h"
#include "AWgTimebaseSetupA.h"
#include "AWgTriggerSetupA.h"
#include "HW_Control.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"

namespace {

constexpr uint32_t StartBit = 0x10000;
constexpr uint32_t StopBit = 0x800000;
constexpr uint32_t ResetValue = 0x20000;
constexpr uint32_t PathBits = 0xFC0000;
constexpr int32_t SourceBits = 32;

bool OwnVcoInFastMode(bool ownVco, int32_t mode)
{
    return ownVco && mode > 1;
}

uint32_t SpecialCommandFor(int32_t rate, int32_t clockState, bool ownVcoFast)
{
    uint32_t value = rate == 105 ? 0x1020000u : rate <= 95 ? 0x1840000u : 0x1830000u;
    value |= clockState == AWgTimebaseSetupA::ClockExternal2 ? 0x400000u : 0u;
    value |= ownVcoFast ? 0x200000u : 0u;
    return value;
}

uint32_t GenModeFor(int32_t mode, int32_t flags)
{
    switch (mode) {
    case 0:
        return flags == 1 ? 0x900000u : 0x100000u;
    case 1:
        return 0x1100000u;
    case 2:
        return 0x2100000u;
    default:
        return 0x3220000u;
    }
}

uint32_t RegisterAFor(int32_t clockPath, bool ownVcoFast)
{
    uint32_t value = ownVcoFast ? 0x20000u : 0u;
    switch (clockPath) {
    case 1:
        return value & ~PathBits;
    case 2:
        return (value & ~PathBits) | 0x440000u;
    case 0:
        return (value & ~PathBits) | 0x8C0000u;
    default:
        return value;
    }
}

uint32_t RegisterBFor(const AWgCommonCntrlStd& conf, bool ownVco, bool extVco, bool ownVcoFast)
{
    uint32_t value = extVco ? 0u : 0x10000u;
    value |= (static_cast<uint32_t>(conf.GetClockSelect()) & 1u) << 17;
    value |= ownVco ? 0xC0000u : 0u;
    value |= 0x700000u;
    if (conf.GetThirdCode() == 1) {
        value |= conf.GetClockSelect() == 1 ? 0xA0000000u : 0x50000000u;
    }
    value |= ownVcoFast ? 0x800000u : 0u;
    return value;
}

uint32_t PathField(uint32_t value)
{
    return (value >> 16) & 0xFF;
}

} // namespace

AWgTimebaseCntrlStd::AWgTimebaseCntrlStd(const AWgDesc& desc, HW_Control& control)
    : m_tbType(desc.Get(AWgDesc::TbType)), m_ownVco(desc.Get(AWgDesc::OwnVCO) != 0),
      m_extVco(desc.Get(AWgDesc::ExtVCO) != 0),
      m_mainControl(std::make_unique<HW_Reg32BitWO>(&control, "Main Control Register 11", 0x340)),
      m_mainStatus(std::make_unique<HW_Reg32BitRO>(&control, "Main Status Register 11", 0x340)),
      m_specialCommand(std::make_unique<HW_Reg32BitWO>(&control, "Special Command Register 14", 0x34C)),
      m_genMode(std::make_unique<HW_Reg32BitWO>(&control, "Generation Mode Register 15", 0x350)),
      m_registerA(std::make_unique<HW_Reg32BitWO>(&control, "NFxxx FEN363 Register A", 0xA60)),
      m_registerB(std::make_unique<HW_Reg32BitWO>(&control, "NFxxx FEN363 Register B", 0xA64)),
      m_dividerA(std::make_unique<HW_Reg32BitWO>(&control, "Frequency Divider A", 0xA68)),
      m_dividerB(std::make_unique<HW_Reg32BitWO>(&control, "Frequency Divider B", 0xA6C))
{}

AWgTimebaseCntrlStd::~AWgTimebaseCntrlStd() = default;

void AWgTimebaseCntrlStd::AddToLoadLists(HW_Control& control)
{
    for (HW_Reg32Bit* reg : {m_registerA.get(), m_registerB.get(), m_dividerA.get(), m_dividerB.get(),
                             m_specialCommand.get(), m_genMode.get(), m_mainControl.get()}) {
        control.AddToList(reg, "GenFullSetup");
    }
    control.AddToList(m_mainControl.get(), "GenReloadSetup");
    control.AddToList(m_mainControl.get(), "GenReset");
    control.AddToList(m_mainControl.get(), "GenStart");
    control.AddToList(m_mainStatus.get(), "GenStatus");
    control.AddToList(m_mainControl.get(), "GenStop");
}

uint32_t AWgTimebaseCntrlStd::MainControlFor(int32_t mode, const AWgTriggerSetupA& trigger)
{
    if (mode != 0) {
        return 0;
    }
    const int32_t sources = trigger.GetNbrTrigSources();
    int32_t first = 1;
    if (sources > 0) {
        // Only the 32 bits of the pattern can name a source.
        const auto pattern = static_cast<uint32_t>(trigger.GetTrigSourcePattern());
        first = sources + 1;
        for (int32_t bit = 0; bit < sources && bit < SourceBits; ++bit) {
            if (((pattern >> bit) & 1u) != 0) {
                first = bit + 1;
                break;
            }
        }
    }
    return (static_cast<uint32_t>(first) & 3u) << 25;
}

int32_t AWgTimebaseCntrlStd::ConfigureForNewSetup(const AWgTimebaseSetupA& timebase,
                                                  const AWgCommonCntrlStd& boardConf,
                                                  const AWgTriggerSetupA& trigger)
{
    const int32_t mode = timebase.GetGenMode();
    const bool ownVcoFast = OwnVcoInFastMode(m_ownVco, mode);

    m_lastMainControl = MainControlFor(mode, trigger);
    m_mainControl->SetVal(m_lastMainControl);
    m_specialCommand->SetVal(SpecialCommandFor(timebase.GetGenRate(), timebase.GetClockState(), ownVcoFast));
    m_lastGenMode = GenModeFor(mode, timebase.GetGenModeFlags());
    m_genMode->SetVal(m_lastGenMode);
    const uint32_t registerA = RegisterAFor(boardConf.GetClockPath(), ownVcoFast);
    m_registerA->SetVal(registerA);
    m_registerB->SetVal(RegisterBFor(boardConf, m_ownVco, m_extVco, ownVcoFast));
    const auto divider = static_cast<uint32_t>(-static_cast<int64_t>(boardConf.GetDividerA()));
    m_dividerA->SetVal((divider & 0xFFu) << 16 | (static_cast<uint32_t>(boardConf.GetPrescaler()) & 0xFFu)
                                                     << 24);
    m_dividerB->SetVal((static_cast<uint32_t>(boardConf.GetDividerBSelect()) & 3u) << 16);
    // After a failed list the word loaded may never have switched the path.
    const bool unknown = m_registerACoded && !m_registerA->HasKnownState();
    m_registerACoded = true;
    return PathField(registerA) == PathField(m_registerA->GetLoadedVal()) && !unknown ? 0 : ClockPathSettling;
}

void AWgTimebaseCntrlStd::ConfigureForReset()
{
    m_mainControl->SetVal(ResetValue);
}

void AWgTimebaseCntrlStd::ConfigureForSetupReload()
{
    m_mainControl->SetVal(m_lastMainControl);
    m_genMode->SetVal(m_lastGenMode);
}

bool AWgTimebaseCntrlStd::IsGenerationRunning() const
{
    return (m_mainStatus->GetReadVal() & StartBit) != 0;
}

bool AWgTimebaseCntrlStd::IsPreTriggerRunning() const
{
    const uint32_t status = m_mainStatus->GetReadVal();
    return (status & StartBit) != 0 && (status & 0x20000u) == 0;
}

void AWgTimebaseCntrlStd::SetGenStartBit()
{
    m_mainControl->SetVal(m_lastMainControl | StartBit);
}

void AWgTimebaseCntrlStd::SetGenStopBit()
{
    m_mainControl->SetVal(m_lastMainControl | StopBit);
}
