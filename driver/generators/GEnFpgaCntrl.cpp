#include "GEnFpgaCntrl.h"

#include "DDrFpgaFirmwareGltProc.h"
#include "GEnCaliber.h"
#include "GEnChannelSetup.h"
#include "GEnTimebaseSetup.h"
#include "HW_ListExec.h"
#include "TRcInstrSetup.h"

#include <algorithm>
#include <cmath>

namespace {

using Proc = DDrFpgaFirmwareGltProc;

constexpr uint32_t FpgaInterpolation = 0x100000;
constexpr uint32_t FpgaCoreReset = 0x80000000;
constexpr uint32_t FpgaWait = 1;
constexpr double FpgaScale29 = 536870912.0;  // 2^29
constexpr double FpgaScale31 = 2147483648.0; // 2^31
constexpr double FpgaLimit29 = 0x1FFFFFFE;
constexpr uint32_t FpgaLimit31 = 0xFFFFFFFD;
constexpr double FpgaInt64Limit = 9.2e18;
constexpr uint32_t FpgaRepeatArm = 0x8000000;
constexpr uint32_t FpgaRepeatRun = 0x90000000;

struct ModeWords
{
    int32_t mode;
    uint32_t run;
    uint32_t final;
};

constexpr ModeWords FpgaModeWords[] = {
    {GEnFpgaCntrl::ModeDds, 0x11000000, 0},
    {GEnFpgaCntrl::ModeDualTone, 0x15000000, 0x1D000000},
    {GEnFpgaCntrl::ModeVornellDds, 0x41000000, 0},
    {GEnFpgaCntrl::ModeVornellDualTone, 0x45000000, 0x4D000000},
    {GEnFpgaCntrl::ModeRepeat, 0x3000000, 0},
};

ModeWords WordsOf(int32_t mode, bool interpolated)
{
    for (const ModeWords& words : FpgaModeWords) {
        if (words.mode == mode) {
            const uint32_t flag = interpolated ? FpgaInterpolation : 0;
            return {mode, words.run | flag, words.final == 0 ? 0 : words.final | flag};
        }
    }
    return {mode, 0, 0};
}

bool IsVornell(int32_t mode)
{
    return mode == GEnFpgaCntrl::ModeVornellDds || mode == GEnFpgaCntrl::ModeVornellDualTone;
}

} // namespace

GEnFpgaCntrl::GEnFpgaCntrl(UTlAttrList&, const TRcDesc&, const DDrBoardId& board,
                           DDrFpgaFirmwareGltProc* firmware)
    : m_board(board), m_firmware(firmware)
{}

int32_t GEnFpgaCntrl::SetCaliber(const GEnCaliber& caliber)
{
    const GEnCaliber::DDR2Calibers& records = caliber.GetDDR2Calibers();
    for (uint32_t memory = 0; memory < m_ddr2.size(); ++memory) {
        if (const auto found = records.find(memory); found != records.end()) {
            m_ddr2[memory] = found->second;
        }
    }
    return 0;
}

int32_t GEnFpgaCntrl::Increment(int32_t fpgaMode, double frequency, double sampleClock)
{
    const double q = sampleClock * 0.25;
    if (IsVornell(fpgaMode)) {
        const double steps = std::trunc(frequency * FpgaScale31 / q);
        if (!std::isfinite(steps) || std::fabs(steps) > FpgaInt64Limit) {
            return 0;
        }
        const auto low = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(steps)));
        return static_cast<int32_t>(low > FpgaLimit31 ? FpgaLimit31 : low);
    }
    const double steps = std::trunc(frequency * FpgaScale29 / q);
    if (std::isnan(steps)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(steps, 0.0, FpgaLimit29));
}

const GEnChannelSetup* GEnFpgaCntrl::Channel(const TRcInstrSetup& setup, int32_t channel) const
{
    return setup.GetSetupOfGEnChannel_IntNb(m_board, channel);
}

DDrSettlingTime GEnFpgaCntrl::ConfigureForGenSetup(HW_ListExec*, const TRcInstrSetup& setup)
{
    const GEnTimebaseSetup* timebase = setup.GetGEnTimebaseSetup();
    if (timebase == nullptr || timebase->GetOutputMode() != OutputFpga) {
        m_outputMode = 0;
        return DDrSettlingTime();
    }
    m_outputMode = OutputFpga;
    m_fpgaMode = timebase->GetFpgaMode();
    if (m_fpgaMode != ModeDds && m_fpgaMode != ModeDualTone && !IsVornell(m_fpgaMode)) {
        // No increment to compute, but the stop still reads channel 1's as
        // the mark of a missing channel: a present channel must not keep
        // the mark it has before any setup, or the stop leaves the repeat
        // core (channel 1's control word) running.
        for (int32_t channel = 0; channel < 2; ++channel) {
            int32_t& increment = m_increments[static_cast<size_t>(channel)];
            if (Channel(setup, channel) == nullptr) {
                increment = NoIncrement;
            } else if (increment == NoIncrement) {
                increment = 0;
            }
        }
        return DDrSettlingTime();
    }
    const double fs = timebase->GetFrequencySamples();
    for (int32_t channel = 0; channel < 2; ++channel) {
        const GEnChannelSetup* channelSetup = Channel(setup, channel);
        m_increments[static_cast<size_t>(channel)] =
            channelSetup != nullptr ? Increment(m_fpgaMode, channelSetup->GetFpgaFrequency(), fs)
                                    : NoIncrement;
        if (IsVornell(m_fpgaMode)) {
            m_thirdControls[static_cast<size_t>(channel)] = VornellThirdControl;
        }
    }
    return DDrSettlingTime();
}

void GEnFpgaCntrl::Write(HW_ListExec& list, int32_t reg, uint32_t value) const
{
    HW_RegisterA* target =
        m_firmware != nullptr ? m_firmware->GetRegP(static_cast<Proc::Register>(reg)) : nullptr;
    if (target != nullptr) {
        ::Write(list, *target, value);
    }
}

void GEnFpgaCntrl::Prime(HW_ListExec& list, int32_t reg, bool interpolated) const
{
    Write(list, reg, interpolated ? FpgaInterpolation : 0);
    Write(list, reg, FpgaCoreReset);
    Wait1us(list, FpgaWait);
}

void GEnFpgaCntrl::StartCore(HW_ListExec& list, int32_t control, int32_t third, int32_t increment,
                             int32_t channel, bool interpolated) const
{
    Prime(list, control, interpolated);
    if (IsVornell(m_fpgaMode)) {
        Write(list, third, static_cast<uint32_t>(m_thirdControls[static_cast<size_t>(channel)]));
    }
    Write(list, increment, static_cast<uint32_t>(m_increments[static_cast<size_t>(channel)]));
    Write(list, control, WordsOf(m_fpgaMode, interpolated).run);
}

void GEnFpgaCntrl::StartSingle(HW_ListExec& list, const GEnChannelSetup* first,
                               const GEnChannelSetup* second) const
{
    if (first != nullptr && second != nullptr) {
        StartCore(list, Proc::GenCtl1Ch0, Proc::GenCtl3Ch0, Proc::GenCtl2Ch0, 0, first->GetInterpolated());
        if (m_increments[1] != NoIncrement) {
            StartCore(list, Proc::GenCtl1Ch1, Proc::GenCtl3Ch1, Proc::GenCtl2Ch1, 1,
                      second->GetInterpolated());
        }
    } else if (first != nullptr) {
        // Channel 0's values go to the channel 1 core.
        StartCore(list, Proc::GenCtl1Ch1, Proc::GenCtl3Ch1, Proc::GenCtl2Ch1, 0, first->GetInterpolated());
    } else if (second != nullptr) {
        StartCore(list, Proc::GenCtl1Ch1, Proc::GenCtl3Ch1, Proc::GenCtl2Ch1, 1, second->GetInterpolated());
    }
}

void GEnFpgaCntrl::StartDual(HW_ListExec& list, bool interpolated0, bool interpolated1) const
{
    const ModeWords words0 = WordsOf(m_fpgaMode, interpolated0);
    Write(list, Proc::GenCtl1Ch0, interpolated0 ? FpgaInterpolation : 0);
    Write(list, Proc::GenCtl1Ch0, FpgaCoreReset);
    Prime(list, Proc::GenCtl1Ch1, interpolated1);
    const bool vornell = IsVornell(m_fpgaMode);
    if (vornell) {
        Write(list, Proc::GenCtl3Ch0, static_cast<uint32_t>(m_thirdControls[0]));
    }
    Write(list, Proc::GenCtl2Ch0, static_cast<uint32_t>(m_increments[0]));
    Write(list, Proc::GenCtl1Ch0, words0.run);
    if (vornell) {
        Write(list, Proc::GenCtl3Ch1, static_cast<uint32_t>(m_thirdControls[1]));
    }
    Write(list, Proc::GenCtl2Ch1, static_cast<uint32_t>(m_increments[1]));
    Write(list, Proc::GenCtl1Ch1, WordsOf(m_fpgaMode, interpolated1).run);
    Wait1us(list, FpgaWait);
    Write(list, Proc::GenCtl1Ch0, words0.final);
}

void GEnFpgaCntrl::StartRepeat(HW_ListExec& list, bool interpolated) const
{
    Write(list, Proc::GenCtl1Ch1, FpgaCoreReset);
    Wait1us(list, FpgaWait);
    Write(list, Proc::GenCtl1Ch1, WordsOf(ModeRepeat, interpolated).run);
    Write(list, Proc::UserAcqCtrlA, FpgaRepeatArm);
    Wait1us(list, FpgaWait);
    Write(list, Proc::UserAcqCtrlA, FpgaCoreReset);
    Write(list, Proc::UserAcqCtrlA, FpgaRepeatRun);
}

int32_t GEnFpgaCntrl::ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup)
{
    if (list == nullptr || m_outputMode != OutputFpga) {
        return 0;
    }
    const GEnChannelSetup* first = Channel(setup, 0);
    const GEnChannelSetup* second = Channel(setup, 1);
    switch (m_fpgaMode) {
    case ModeDds:
    case ModeVornellDds:
        StartSingle(*list, first, second);
        break;
    case ModeDualTone:
    case ModeVornellDualTone:
        if (first != nullptr && second != nullptr) {
            StartDual(*list, first->GetInterpolated(), second->GetInterpolated());
        }
        break;
    case ModeRepeat:
        if (first != nullptr) {
            StartRepeat(*list, first->GetInterpolated());
        }
        break;
    default:
        break;
    }
    return 0;
}

int32_t GEnFpgaCntrl::ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup)
{
    if (list == nullptr || m_outputMode != OutputFpga) {
        return 0;
    }
    const bool first = Channel(setup, 0) != nullptr;
    const bool second = Channel(setup, 1) != nullptr;
    Wait1us(*list, FpgaWait);
    if (first && second) {
        Write(*list, Proc::GenCtl1Ch0, 0);
        if (m_increments[1] != NoIncrement) {
            Write(*list, Proc::GenCtl1Ch1, 0);
        }
    } else if (first || (second && m_increments[1] != NoIncrement)) {
        Write(*list, Proc::GenCtl1Ch1, 0);
    }
    return 0;
}

DDrSettlingTime GEnFpgaCntrl::ConfigureForGenReload(HW_ListExec*, const TRcInstrSetup&)
{
    return DDrSettlingTime();
}

int32_t GEnFpgaCntrl::ConfigureForGenCheck(HW_ListExec*, const TRcInstrSetup&)
{
    return 0;
}
