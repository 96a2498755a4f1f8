#include "GEnInstr.h"

#include "DDrFpgaFirmwareGltProc.h"
#include "GEnBoard.h"
#include "GEnChannelSetup.h"
#include "GEnInstrAcq.h"
#include "GEnTimebaseSetup.h"
#include "MvStatusCodes.h"
#include "TRcBoardGenerationA.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The dual-tone FPGA modes play one tone per channel from a shared
// interpolation setting.
bool IsDualToneMode(int32_t fpgaMode)
{
    constexpr int32_t FpgaDualTone = 3;
    return fpgaMode == FpgaDualTone || fpgaMode == GEnTimebaseSetup::FpgaVornellDualTone;
}

} // namespace

GEnInstr::GEnInstr(const DDrInstrId& identifier)
    : TRcInstrGLT9066(identifier),
      m_attrGenChanCount("m_attrGenChanCount", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                         MvAttrVisibilityPublic, 0, "GenChannelCount"),
      m_attrIsRepeater("m_attrIsRepeater", MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                       MvAttrVisibilityPublic, 0, "ISREPEATER")
{}

GEnInstr::~GEnInstr() = default;

DDrInstr* GEnInstr::Make(const DDrInstrId& identifier, DDrDevice*)
{
    return new GEnInstr(identifier);
}

DDrStatus GEnInstr::Create_Child(const DDrBoards& boards, DDrBoard* master,
                                 const DDrBoard::Visibility& visibility, bool skipChecks)
{
    m_board = dynamic_cast<GEnBoard*>(master);
    const DDrStatus status = TRcInstrGLT9066::Create_Child(boards, master, visibility, skipChecks);
    if (status.GetSeverity() > 2) {
        return status;
    }
    m_engine = std::make_unique<GEnInstrAcq>(GetAttrList(), master->GetIniFile(), GetStateMachine(), boards,
                                             master, GetBoardConf());
    // The state machine outlives a rebuild, and a rebuild follows the reset
    // of the module: a generation that ran before it is over. A simulated
    // module would otherwise report it running until the next stop.
    GetStateMachine().GenStop();
    const int32_t count = m_board != nullptr ? m_board->GetTRcDesc().GetNbrOfGenChannels() : 0;
    m_attrGenChanCount.Set(count, UTlAttrA::Consistency::SetOnly);
    m_attrIsRepeater.Set(CanDigitize() && CanGenerate() ? 1 : 0, UTlAttrA::Consistency::SetOnly);
    GetAttrList().AddAttribute(&m_attrGenChanCount);
    GetAttrList().AddAttribute(&m_attrIsRepeater);
    return status;
}

DDrStatus GEnInstr::Clean_Child()
{
    const DDrStatus status = TRcInstrGLT9066::Clean_Child();
    m_arbSamples.clear();
    m_startMark.reset();
    m_board = nullptr;
    m_engine.reset();
    GetAttrList().RemoveAttribute(&m_attrGenChanCount);
    GetAttrList().RemoveAttribute(&m_attrIsRepeater);
    return status;
}

DDrStatus GEnInstr::PowerDevice_Child(bool on, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    const DDrStatus status = TRcInstrGLT9066::PowerDevice_Child(on, iniFile, geoMap);
    // A module switched off generates nothing, and switching it on
    // initialises it again: as after a rebuild, a simulated module would
    // otherwise report the generation of before running until the next
    // stop.
    if (on || status.GetSeverity() < 2) {
        GetStateMachine().GenStop();
    }
    return status;
}

DDrStatus GEnInstr::MvDrv_resumeControl()
{
    // The module opened again is initialised again, as by a power cycle.
    const bool suspended = IsSuspended();
    const DDrStatus status = TRcInstrGLT9066::MvDrv_resumeControl();
    if (suspended) {
        GetStateMachine().GenStop();
    }
    return status;
}

GEnTimebaseSetup* GEnInstr::GetSetupOfTimebase() const
{
    const TRcInstrSetup* setup = GetSetupP(SetupUser);
    return setup != nullptr ? setup->GetGEnTimebaseSetup() : nullptr;
}

TRcTriggerSetup* GEnInstr::GetSetupOfTrigger() const
{
    const TRcInstrSetup* setup = GetSetupP(SetupUser);
    return setup != nullptr ? &setup->GetTrigSetup() : nullptr;
}

GEnChannelSetup* GEnInstr::GetSetupOfChannel(int32_t number) const
{
    const TRcChanDesc* channel = GetGenChanDesc(number);
    if (channel == nullptr && number < 0) {
        channel = GetTrigChanDesc(number);
    }
    return channel != nullptr ? channel->GetGenSetupUserP() : nullptr;
}

int32_t GEnInstr::GetNbrOfGenChannels() const
{
    return m_board != nullptr ? m_board->GetNbrOfGenChannels() : 0;
}

bool GEnInstr::IsGenerating()
{
    bool running = false;
    GenerationRunning(&running);
    return running;
}

DDrStatus GEnInstr::GenerationRunning(bool* running)
{
    if (m_engine == nullptr) {
        *running = false;
        return DDrStatus();
    }
    return m_engine->Running(GetSetupP(SetupUser)->GetAcqSetup(), false, running);
}

DDrStatus GEnInstr::GenerationStart()
{
    if (m_engine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    TRcInstrSetup* setup = GetSetupP(SetupUser);
    // The start loads the whole setup, the digitizer's part with it, and
    // acquires nothing: what a repeater's memory holds was acquired with the
    // setup loaded before, and read under one changed since it would be
    // described by settings it never ran with.
    const bool changed =
        setup->IsDirty() && (!m_startMark || m_startMark->IsOlderThan(setup->GetChangeStamp()));
    const DDrStatus restored = RestoreArbWaveform();
    ArbMemoryWrittenOver();
    TRcInstrAcq::AfterStartType afterStart = TRcInstrAcq::AfterStartNothing;
    DDrStatus status;
    // A start that an exception (out of memory) cuts short may have loaded
    // part of the generator's setup: the next load puts the user's back. It
    // may also have loaded, and recorded as loaded, part of a changed
    // setup's digitizer settings, which the acquisition before did not run
    // with.
    try {
        status = m_engine->Start(setup, TRcInstrAcq::StartNormal, 0, 0, false, &afterStart);
    } catch (...) {
        setup->SetChanged();
        if (changed) {
            GetStateMachine().SetDataInvalid();
        }
        throw;
    }
    // A start refused for the mezzanine's clocks loaded nothing.
    if (changed && status.GetCode() != MORVANE_ERROR_MEZZIO_IN_USE) {
        GetStateMachine().SetDataInvalid();
    }
    setup->SetChanged();
    m_startMark = setup->GetChangeStamp();
    status.KeepWorse(restored);
    return status;
}

DDrStatus GEnInstr::WriteArbSamples(const std::vector<int16_t>& samples)
{
    const GEnTimebaseSetup* timebase = GetSetupOfTimebase();
    if (m_board == nullptr || timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    DDrStatus status;
    for (int32_t channel = 0; channel < m_board->GetNbrOfGenChannels(); ++channel) {
        const TRcChanDesc* desc = m_board->GetGenChanDesc(channel);
        status.KeepWorse(DDrStatus(
            m_board->WriteWform(*desc, 0, static_cast<uint32_t>(samples.size()), *timebase, samples.data())));
    }
    return status;
}

DDrStatus GEnInstr::RestoreArbWaveform()
{
    const GEnTimebaseSetup* timebase = GetSetupOfTimebase();
    if (!m_arbWrittenOver || m_arbSamples.empty() || timebase == nullptr ||
        timebase->GetOutputMode() != GEnTimebaseSetup::OutputArbitrary) {
        return DDrStatus();
    }
    DDrStatus status;
    // The memory is not written under a running generation.
    if (IsGenerating()) {
        status.KeepWorse(GenerationStop());
    }
    const DDrStatus written = WriteArbSamples(m_arbSamples);
    if (written.GetSeverity() < 2) {
        m_arbWrittenOver = false;
    }
    status.KeepWorse(written);
    return status;
}

void GEnInstr::ArbMemoryWrittenOver()
{
    const GEnTimebaseSetup* timebase = GetSetupOfTimebase();
    if (timebase == nullptr || timebase->GetOutputMode() != GEnTimebaseSetup::OutputArbitrary) {
        m_arbWrittenOver = true;
    }
}

DDrStatus GEnInstr::MezzIOGenerationLoad(TRcBoardGenerationA& generation, TRcInstrSetup& setup)
{
    ArbMemoryWrittenOver();
    return TRcInstrGLT9066::MezzIOGenerationLoad(generation, setup);
}

DDrStatus GEnInstr::GenerationStop()
{
    if (m_engine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_engine->Stop(*GetSetupP(SetupUser));
}

DDrStatus GEnInstr::GenerationForceTrigger()
{
    if (m_engine == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_engine->ForceTrigger(GetSetupP(SetupUser)->GetAcqSetup(), 0, 0, 0);
}

DDrStatus GEnInstr::PowerDevice(bool on)
{
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_board->PowerDevice(on);
}

DDrStatus GEnInstr::WaitForProcessingEnd(int32_t timeoutMs)
{
    if (m_board == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return GetMutex().DuringInterruptWait(
        [&] { return DDrStatus(m_board->WaitForProcessingEnd(timeoutMs)); });
}

DDrStatus GEnInstr::ClearArbWaveform(int32_t)
{
    return DDrStatus();
}

DDrStatus GEnInstr::ConfigureSampleRate(double)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus GEnInstr::QueryArbWfmCapabilities(int32_t* maxNbrWaveforms, int32_t* quantum, int32_t* minSize,
                                            int32_t* maxSize)
{
    for (auto [out, value] :
         {std::pair{maxNbrWaveforms, MaxNbrWaveforms}, std::pair{quantum, WaveformQuantum},
          std::pair{minSize, MinWaveformSize}, std::pair{maxSize, MaxWaveformSize}}) {
        if (out != nullptr) {
            *out = value;
        }
    }
    return DDrStatus();
}

DDrStatus GEnInstr::Update()
{
    DDrStatus status = TRcInstr::Update();
    GEnTimebaseSetup* timebase = GetSetupOfTimebase();
    if (timebase == nullptr) {
        return status;
    }
    if (IsDualToneMode(timebase->GetFpgaMode())) {
        const GEnChannelSetup* reference = nullptr;
        for (int32_t number = 1; number <= GetNbrOfGenChannels(); ++number) {
            GEnChannelSetup* channel = GetSetupOfChannel(number);
            if (channel == nullptr) {
                continue;
            }
            if (reference == nullptr) {
                reference = channel;
            } else if (channel->GetInterpolated() != reference->GetInterpolated()) {
                channel->SetInterpolated(reference->GetInterpolated());
                if (static_cast<uint32_t>(status.GetCode()) <
                    static_cast<uint32_t>(MORVANE_WARN_SETUP_ADAPTED)) {
                    status = DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
                }
            }
        }
    }
    bool hasDds = false;
    if (m_board != nullptr) {
        const DDrFpgaFirmwareGltProc* firmware = m_board->GetFirmwareProcP();
        hasDds = m_board->GetIsSimulated() || (firmware != nullptr && firmware->HasVornellDDS());
    }
    timebase->ConfigVornellDDS(hasDds);
    return status;
}

DDrStatus GEnInstr::LoadSetupNow()
{
    TRcInstrSetup* setup = GetSetupP(SetupUser);
    DDrStatus status;
    bool running = false;
    status.KeepWorse(GenerationRunning(&running));
    if (running) {
        status.KeepWorse(GenerationStop());
        status.KeepWorse(GenerationStart());
        return status;
    }
    status.KeepWorse(TRcInstr::LoadSetupNow());
    if (m_board != nullptr) {
        status.KeepWorse(RestoreArbWaveform());
        ArbMemoryWrittenOver();
        GEnInstrAcq::RaiseTo(
            status,
            m_board->GenerationStart(*setup, GetBoardConf(), GEnBoard::GenStartReload, true).GetCode());
    }
    return status;
}

DDrStatus GEnInstr::ConfigStandardFunction(const TRcChanDesc& channel, int32_t waveform, double amplitude,
                                           double offset, double frequency, double startPhase)
{
    DDrStatus status;
    bool running = false;
    status.KeepWorse(GenerationRunning(&running));
    if (running) {
        status.KeepWorse(GenerationStop());
    }
    if (GEnChannelSetup* setup = channel.GetGenSetupUserP(); setup != nullptr) {
        setup->SetStandardFunction(waveform, amplitude, offset, frequency, startPhase);
    }
    status.KeepWorse(Update());
    if (running) {
        status.KeepWorse(GenerationStart());
    }
    return status;
}

DDrStatus GEnInstr::ConfigureArbWaveform(const TRcChanDesc& channel, int32_t handle, double, double)
{
    DDrStatus status;
    bool running = false;
    status.KeepWorse(GenerationRunning(&running));
    if (running) {
        GenerationStop();
    }
    if (GEnChannelSetup* setup = channel.GetGenSetupUserP(); setup != nullptr) {
        setup->SetArbWaveformHandle(handle);
    }
    status.KeepWorse(Update());
    if (running) {
        status.KeepWorse(GenerationStart());
    }
    return status;
}

DDrStatus GEnInstr::MvDrv_calibrate(int32_t type, int32_t channel, int32_t flags)
{
    DDrStatus status;
    bool running = false;
    status.KeepWorse(GenerationRunning(&running));
    if (!running) {
        // Its test patterns go to the generator memory.
        m_arbWrittenOver = true;
        status.KeepWorse(TRcInstrGLT9066::MvDrv_calibrate(type, channel, flags));
    } else if (static_cast<uint32_t>(status.GetCode()) <
               static_cast<uint32_t>(MORVANE_ERROR_INSTRUMENT_RUNNING)) {
        status = DDrStatus(MORVANE_ERROR_INSTRUMENT_RUNNING);
    }
    return status;
}

DDrStatus GEnInstr::MvDrv_resetMemory()
{
    if (IsGenerating()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    // The digitizer level refuses a reset while an acquisition runs or its
    // mode is locked; the outputs' memories are then left as they are too,
    // so that the refused reset changes nothing.
    if (AcqIsLocked()) {
        return MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED;
    }
    if (GetStateMachine().IsRunning()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    DDrStatus status;
    TRcInstrSetup* setup = GetSetupP(SetupUser);
    if (m_board != nullptr) {
        status.KeepWorse(m_board->ResetMemory(*setup));
    }
    setup->SetChanged();
    status.KeepWorse(TRcInstr::MvDrv_resetMemory());
    // A memory reset by the client is not filled again.
    m_arbSamples.clear();
    return status;
}

int32_t GEnInstr::MvDrv_getNumberOfChannels() const
{
    return m_board != nullptr ? m_board->GetNbrOfChannels() : TRcInstrGLT9066::MvDrv_getNumberOfChannels();
}

DDrStatus GEnInstr::MvDrv_getVersion(int32_t item, int32_t* version) const
{
    if (m_board == nullptr) {
        return TRcInstrGLT9066::MvDrv_getVersion(item, version);
    }
    return m_board->GetVersion(item, version);
}

DDrStatus GEnInstr::MvDrv_setLEDColor(int32_t colour)
{
    constexpr int32_t FirstColour = 1;
    constexpr int32_t LastColour = 3;
    return TRcInstrGLT9066::MvDrv_setLEDColor(colour >= FirstColour && colour <= LastColour ? colour : 0);
}

DDrStatus GEnInstr::WriteWform(const TRcChanDesc& channel, int32_t offset, uint32_t count,
                               const int16_t* samples)
{
    DDrStatus status;
    bool running = false;
    status.KeepWorse(GenerationRunning(&running));
    if (running) {
        GEnInstrAcq::RaiseTo(status, MORVANE_ERROR_INSTRUMENT_RUNNING);
        return status;
    }
    const GEnTimebaseSetup* timebase = GetSetupOfTimebase();
    if (m_board == nullptr || timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    GEnInstrAcq::RaiseTo(status, m_board->WriteWform(channel, offset, count, *timebase, samples));
    // The client's own samples now hold the memory.
    m_arbSamples.clear();
    return status;
}

DDrStatus GEnInstr::CreateArbWaveform(int32_t size, const double* data, int32_t* handle)
{
    if (IsGenerating()) {
        return MORVANE_ERROR_INSTRUMENT_RUNNING;
    }
    // The board writes the whole padded buffer: a size outside the range
    // would play stale memory or be cut.
    if (size < MinWaveformSize || size > MaxWaveformSize) {
        return VI_ERROR_PARAMETER2;
    }
    if (data == nullptr) {
        return VI_ERROR_PARAMETER3;
    }
    const int32_t padded = (size + WaveformQuantum - 1) / WaveformQuantum * WaveformQuantum;
    std::vector<int16_t> samples(static_cast<size_t>(padded), 0);
    for (int32_t index = 0; index < size; ++index) {
        const double value = data[index];
        if (std::isnan(value)) {
            return VI_ERROR_PARAMETER3;
        }
        // Beyond full scale saturates rather than wraps.
        const double scaled = std::trunc(value * SampleFullScale);
        samples[static_cast<size_t>(index)] = static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    }
    GEnTimebaseSetup* timebase = GetSetupOfTimebase();
    if (m_board == nullptr || timebase == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const int32_t formerSize = timebase->GetArbWaveformSize();
    timebase->SetArbWaveformSize(padded);
    // A write that an exception (out of memory) cuts short leaves the
    // memory holding part of this waveform: the next arbitrary start writes
    // the one created before again, and plays it at its own length.
    m_arbWrittenOver = true;
    DDrStatus status;
    try {
        status = WriteArbSamples(samples);
    } catch (...) {
        timebase->SetArbWaveformSize(formerSize);
        throw;
    }
    m_arbSamples.clear();
    if (status.GetSeverity() < 2) {
        m_arbSamples = std::move(samples);
        m_arbWrittenOver = false;
        if (handle != nullptr) {
            *handle = WaveformHandle;
        }
    }
    return status;
}
