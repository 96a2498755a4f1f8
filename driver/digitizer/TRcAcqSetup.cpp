#include "TRcAcqSetup.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"

namespace {

using AcqMode = TRcDescBoardA::AcqMode;
using AcqModeFlag = TRcDescBoardA::AcqModeFlag;
using AcqView = UTlVar::Status;

// The boards of this channel combination offer the mode modifier 1.
constexpr TRcDescBoardA::Combination AcqModifierCombination = 7;
// Flags up to this value are of the older numbering.
constexpr int32_t AcqLastOldFlag = 3;
// Modes from this one on know no older flag.
constexpr int32_t AcqFirstModeWithoutOldFlags = 12;
constexpr char AcqModesItem[] = "TBACQMODES";
constexpr char AcqModeFlagsItem[] = "TBACQMODEFLAGS #";

bool AcqStartsWith(const char* name, const char* prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The flag an older flag value stands for in a mode.
int32_t AcqTranslateOldFlag(int32_t mode, int32_t flag)
{
    switch (mode) {
    case TRcDescBoardA::AcqDigitizer:
    case TRcDescBoardA::AcqFpgaInternal:
        return flag == 1   ? TRcDescBoardA::FlagStartOnTrig
               : flag == 2 ? TRcDescBoardA::FlagSequenceWrap
                           : TRcDescBoardA::FlagNormal;
    case TRcDescBoardA::AcqRepeat:
        return flag == 1 ? TRcDescBoardA::FlagAutoRestart : TRcDescBoardA::FlagNormal;
    case TRcDescBoardA::AcqPingPong:
        return flag == 0 ? TRcDescBoardA::FlagAcqOnBank0 : flag == 1 ? TRcDescBoardA::FlagAcqOnBank1 : flag;
    case TRcDescBoardA::AcqQW1066:
        return TRcDescBoardA::FlagFifoSingle;
    default:
        return TRcDescBoardA::FlagNormal;
    }
}

} // namespace

const char* const TRcAcqSetup::s_modeNames[NbrModes] = {"Digitizer",
                                                        "Repeat",
                                                        "Averager",
                                                        "PingPong",
                                                        "SimpleTDC",
                                                        "PeakTDC",
                                                        "FreqCounter",
                                                        "SSR",
                                                        "FpgaDDr2",
                                                        "FpgaInternal",
                                                        "MezzIOClocks",
                                                        "QW1066",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        "",
                                                        ""};

const char* const TRcAcqSetup::s_flagNames[NbrFlags] = {"",
                                                        "",
                                                        "",
                                                        "",
                                                        "Normal",
                                                        "StartOnTrig",
                                                        "SequenceWrap",
                                                        "AutoRestart",
                                                        "AcqOnBank0",
                                                        "AcqOnBank1",
                                                        "SAR",
                                                        "FreeRun",
                                                        "FifoSingle",
                                                        "FifoContinuous"};

TRcAcqSetup::TRcAcqSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, bool sarAllowed,
                         bool severalModules, const UTlSetupBase::Visibility& visibility)
    : m_attrList(attrList), m_boardDesc(boardDesc),
      m_acqMode("m_acqMode", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "mode"),
      m_acqModeModif("m_acqModeModif", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0),
      m_acqModeFlags("m_acqModeFlags", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "modeOption")
{
    m_acqModeModif.Init(0, 0, boardDesc.GetChanCombination() == AcqModifierCombination ? 1 : 0, 1);
    for (int32_t mode = 0; mode < NbrModes; ++mode) {
        m_availableModes[static_cast<std::size_t>(mode)] =
            boardDesc.GetAvailableMode(static_cast<AcqMode>(mode));
    }
    AcqMode initMode = TRcDescBoardA::AcqDigitizer;
    AcqModeFlag initFlag = TRcDescBoardA::FlagNormal;
    boardDesc.GetInitMode(&initMode, &initFlag);
    m_acqMode.Init(initMode, NbrModes, false, s_modeNames, m_availableModes.data(), nullptr);
    for (int32_t mode = 0; mode < NbrModes; ++mode) {
        if (!m_availableModes[static_cast<std::size_t>(mode)]) {
            continue;
        }
        bool* const row = FlagRow(mode);
        for (int32_t flag = 0; flag < NbrFlags; ++flag) {
            row[flag] =
                boardDesc.GetAvailableModeFlag(static_cast<AcqMode>(mode), static_cast<AcqModeFlag>(flag));
        }
        row[TRcDescBoardA::FlagSAR] = row[TRcDescBoardA::FlagSAR] && sarAllowed;
        row[TRcDescBoardA::FlagStartOnTrig] = row[TRcDescBoardA::FlagStartOnTrig] && !severalModules;
    }
    m_acqModeFlags.Init(initFlag, NbrFlags, false, s_flagNames, FlagRow(m_acqMode.Get()), nullptr);
    KeepForFirmware();
    if (visibility.GetLevel() == UTlSetupBase::Visibility::Publish) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList.AddAttributes(std::array<UTlAttrA*, 2>{&m_acqMode, &m_acqModeFlags});
    }
}

TRcAcqSetup::~TRcAcqSetup()
{
    m_attrList.RemoveAttribute(&m_acqMode);
    m_attrList.RemoveAttribute(&m_acqModeFlags);
}

bool* TRcAcqSetup::FlagRow(int32_t mode)
{
    return m_availableFlags[static_cast<std::size_t>(std::clamp(mode, 0, NbrModes - 1))].data();
}

bool TRcAcqSetup::IsFlagAvailable(int32_t mode, int32_t flag) const
{
    return mode >= 0 && mode < NbrModes && flag >= 0 && flag < NbrFlags &&
           m_availableFlags[static_cast<std::size_t>(mode)][static_cast<std::size_t>(flag)];
}

DDrStatus TRcAcqSetup::SetAcqMode(int32_t mode)
{
    return m_acqMode.Set(mode, UTlAttrA::Consistency::SetOnly);
}

DDrStatus TRcAcqSetup::SetAcqModeModif(int32_t modifier)
{
    m_acqModeModif.Set(modifier, UTlAttrA::Consistency::SetOnly);
    return DDrStatus();
}

DDrStatus TRcAcqSetup::SetAcqModeFlags(const AcqModeFlag& flag)
{
    DDrStatus status = m_acqMode.Update();
    const int32_t mode = m_acqMode.Get();
    bool changed = false;
    status.KeepWorse(m_acqModeFlags.SetAvailable(FlagRow(mode), &changed));
    int32_t wanted = flag;
    if (wanted <= AcqLastOldFlag && mode < AcqFirstModeWithoutOldFlags) {
        wanted = AcqTranslateOldFlag(mode, wanted);
    }
    if (changed && !IsFlagAvailable(mode, wanted)) {
        wanted = TRcDescBoardA::FlagNormal;
    }
    status.KeepWorse(m_acqModeFlags.Set(wanted, UTlAttrA::Consistency::SetOnly));
    return status;
}

DDrStatus TRcAcqSetup::SetSAREnabled()
{
    // An option written by name that still waits is replaced too, or the
    // next update would put it in force over SAR.
    if (m_acqModeFlags.Get() == TRcDescBoardA::FlagSAR &&
        m_acqModeFlags.GetVar().Get(AcqView::Requested) == TRcDescBoardA::FlagSAR) {
        return DDrStatus();
    }
    return m_acqModeFlags.Set(TRcDescBoardA::FlagSAR, UTlAttrA::Consistency::UpdateAttribute);
}

DDrStatus TRcAcqSetup::MaskAcqModes(uint32_t mask)
{
    for (int32_t mode = 0; mode < NbrModes; ++mode) {
        m_availableModes[static_cast<std::size_t>(mode)] =
            m_boardDesc.GetAvailableMode(static_cast<AcqMode>(mode)) && (mask & (1u << mode)) != 0;
    }
    return m_acqMode.SetAvailable(m_availableModes.data(), nullptr, true);
}

DDrStatus TRcAcqSetup::Update(bool acquisitionRunning)
{
    const DDrStatus status = UpdateCoherent();
    if (!acquisitionRunning || !DiffersFromLoaded()) {
        return status;
    }
    // Compared once coherent: a change requested with the updates suspended
    // (as a configuration writes) is not coherent before this update and
    // would otherwise pass. The refused change is undone in the coherent
    // view too, so that it reads back as it runs and does not refuse every
    // later update of the acquisition; at the next stop the requests would
    // silently drop it.
    const AcqView saved = AcqView::Saved;
    m_acqMode.Set(m_acqMode.GetVar().Get(saved), UTlAttrA::Consistency::SetOnly);
    m_acqModeModif.Set(m_acqModeModif.Get(saved), UTlAttrA::Consistency::SetOnly);
    m_acqModeFlags.Set(m_acqModeFlags.GetVar().Get(saved), UTlAttrA::Consistency::SetOnly);
    UpdateCoherent();
    return MORVANE_ERROR_INSTRUMENT_RUNNING;
}

void TRcAcqSetup::KeepForFirmware()
{
    m_keptForFirmware = {m_acqMode.Get(), m_acqModeModif.Get(), m_acqModeFlags.Get()};
}

TRcAcqSetup::AcqMode TRcAcqSetup::GetKeptMode() const
{
    return static_cast<AcqMode>(m_keptForFirmware.mode);
}

void TRcAcqSetup::PutBackKept()
{
    m_acqMode.Set(m_keptForFirmware.mode, UTlAttrA::Consistency::UpdateAttribute);
    m_acqModeModif.Set(m_keptForFirmware.modifier, UTlAttrA::Consistency::UpdateAttribute);
    // The flag in force may be one the kept mode does not offer, which its
    // update would turn to "Normal" over the kept flag: the kept mode's
    // flags are offered first and the kept flag is put in force at once.
    m_acqModeFlags.SetAvailable(FlagRow(m_acqMode.Get()));
    m_acqModeFlags.Set(m_keptForFirmware.flag, UTlAttrA::Consistency::UpdateAttribute);
}

bool TRcAcqSetup::DiffersFromLoaded() const
{
    const AcqView saved = AcqView::Saved;
    return m_acqMode.GetVar().Get(saved) != m_acqMode.Get() ||
           m_acqModeModif.Get(saved) != m_acqModeModif.Get() ||
           m_acqModeFlags.GetVar().Get(saved) != m_acqModeFlags.Get();
}

DDrStatus TRcAcqSetup::UpdateCoherent()
{
    m_acqMode.Update();
    m_acqModeModif.Update();
    const int32_t mode = m_acqMode.Get();
    const bool presentUnavailable = !IsFlagAvailable(mode, m_acqModeFlags.Get());
    const DDrStatus status = m_acqModeFlags.SetAvailable(FlagRow(mode));
    if (presentUnavailable) {
        m_acqModeFlags.Set(TRcDescBoardA::FlagNormal, UTlAttrA::Consistency::SetOnly);
    }
    m_acqModeFlags.Update();
    return status;
}

void TRcAcqSetup::SaveSetup()
{
    m_acqMode.SaveParam();
    m_acqModeModif.SaveParam();
    m_acqModeFlags.SaveParam();
}

void TRcAcqSetup::BackAnnotate()
{
    m_acqMode.BackAnnotate();
    m_acqModeModif.BackAnnotate();
    m_acqModeFlags.BackAnnotate();
}

// The copied variables would go on using the other setup's availability
// arrays, which may go first: they take this setup's own again.
TRcAcqSetup& TRcAcqSetup::Copy(const TRcAcqSetup& other)
{
    m_acqMode.CopyCoherent(other.m_acqMode);
    m_acqModeFlags.CopyCoherent(other.m_acqModeFlags);
    m_acqModeModif.CopyCoherent(other.m_acqModeModif);
    m_acqMode.SetAvailable(m_availableModes.data());
    m_acqModeFlags.SetAvailable(FlagRow(m_acqMode.Get()));
    return *this;
}

TRcAcqSetup::AcqMode TRcAcqSetup::GetAcqMode(const UTlVar::Status& status) const
{
    return static_cast<AcqMode>(m_acqMode.GetVar().Get(status));
}

int32_t TRcAcqSetup::GetAcqModeModif(const UTlVar::Status& status) const
{
    return m_acqModeModif.Get(status);
}

TRcAcqSetup::AcqModeFlag TRcAcqSetup::GetAcqModeFlags(const UTlVar::Status& status) const
{
    return static_cast<AcqModeFlag>(m_acqModeFlags.GetVar().Get(status));
}

int32_t TRcAcqSetup::GetAcqModeFlags_OldValues() const
{
    switch (m_acqModeFlags.Get()) {
    case TRcDescBoardA::FlagNormal:
    case TRcDescBoardA::FlagAcqOnBank0:
        return 0;
    case TRcDescBoardA::FlagStartOnTrig:
    case TRcDescBoardA::FlagAutoRestart:
    case TRcDescBoardA::FlagAcqOnBank1:
        return 1;
    case TRcDescBoardA::FlagSequenceWrap:
        return 2;
    default:
        return m_acqModeFlags.Get();
    }
}

bool TRcAcqSetup::GetIsContinuous(const UTlVar::Status& status) const
{
    const AcqModeFlag flag = GetAcqModeFlags(status);
    return flag == TRcDescBoardA::FlagSAR || flag == TRcDescBoardA::FlagFifoContinuous;
}

bool TRcAcqSetup::GetStartOnTrig(const UTlVar::Status& status) const
{
    const AcqMode mode = GetAcqMode(status);
    const AcqModeFlag flag = GetAcqModeFlags(status);
    if (mode == TRcDescBoardA::AcqDigitizer || mode == TRcDescBoardA::AcqFpgaInternal) {
        return flag == TRcDescBoardA::FlagStartOnTrig || flag == TRcDescBoardA::FlagFreeRun;
    }
    if (mode == TRcDescBoardA::AcqQW1066) {
        return flag == TRcDescBoardA::FlagStartOnTrig || flag == TRcDescBoardA::FlagFifoSingle;
    }
    return false;
}

bool TRcAcqSetup::GetIsQW1066Fifo(const UTlVar::Status&) const
{
    return m_acqMode.Get() == TRcDescBoardA::AcqQW1066;
}

uint32_t TRcAcqSetup::GetAvailAcqModes() const
{
    uint32_t mask = 0;
    for (int32_t mode = 0; mode < NbrModes; ++mode) {
        if (m_availableModes[static_cast<std::size_t>(mode)]) {
            mask |= 1u << mode;
        }
    }
    return mask;
}

DDrStatus TRcAcqSetup::GetAvailAcqModesFlags(const char* name, int32_t* mask) const
{
    if (name == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (mask == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    if (AcqStartsWith(name, AcqModesItem)) {
        *mask = static_cast<int32_t>(GetAvailAcqModes());
        return DDrStatus();
    }
    if (!AcqStartsWith(name, AcqModeFlagsItem)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    const char* const number = name + std::strlen(AcqModeFlagsItem);
    int32_t mode = 0;
    if (*number == '\0') {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    if (UTlCrt::sscanf_s32(number, &mode) != 1) {
        mode = 0;
    }
    if (mode < 0 || mode >= NbrModes) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    int32_t flags = 0;
    if (m_availableModes[static_cast<std::size_t>(mode)]) {
        for (int32_t flag = 0; flag < NbrFlags; ++flag) {
            flags |= IsFlagAvailable(mode, flag) ? 1 << flag : 0;
        }
    }
    *mask = flags;
    return DDrStatus();
}

DDrStatus TRcAcqSetup::GetInfo(const char* name, void* value) const
{
    if (value == nullptr) {
        return VI_ERROR_PARAMETER2;
    }
    int32_t mask = 0;
    const DDrStatus status = GetAvailAcqModesFlags(name, &mask);
    if (status.GetSeverity() <= 1) {
        std::memcpy(value, &mask, sizeof mask);
    }
    return status;
}
