#include "TRcInstrAcqBrisa.h"

#include <bit>
#include <cmath>
#include <numeric>

#include "DDrInstrMutex.h"
#include "DDrLog.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardConfA.h"
#include "TRcBoardRead.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcLUVSetup.h"
#include "TRcReadDataTimer.h"
#include "TRcTbSetup.h"
#include "TRcTriggerSetup.h"
#include "TRcTriggerSource.h"
#include "TRcWformAddress.h"
#include "UTlFunc.h"

namespace {

constexpr MvCalControls BrisaDelayCalFlag = MvCalGenOnDelay_Low;
constexpr TRcTriggerSource::TrgCoupling BrisaDelayCoupling = 2;
constexpr DDrChanSetupA::CalState BrisaDelayCalState = 1;
constexpr int32_t BrisaFallingSlope = 1;

const char* const BrisaPitchText =
    "This error indicates that the pitch of the interpolated delay is too low. This might be due to a trace "
    "which\ndoesn't have a trigger slope inside. The DELAY is maybe OUTSIDE the acquired measure, or there "
    "is "
    "NO CALIBRATION SIGNAL at all.\nIt is an unexpected behaviour, and the following acquired trace might be "
    "completely missplaced.";
const char* const BrisaBoundsText =
    "This error indicates that the TOR Trigger delay adjustment found a value which is outside acceptable "
    "boundaries.\nIt is an unexpected behaviour, and the following acquired trace might be completely "
    "missplaced.";
const char* const BrisaNoMeasureText =
    "This error indicates that the TOR Trigger delay adjustment wasn't able to complete any measures.\nIt is "
    "an unexpected behaviour, and the following acquired trace might be completely missplaced.";

const char* const BrisaStopText =
    "This error indicates that the device didn't return to the 'idle' state after a 'Stop' command.\nIt is "
    "usually caused by a device which doesn't respond anymore (e.g. no clocks).\nThe driver will now send a "
    "'hardware reset', which may permit to recover the situation.";

void BrisaAssert(const char* expression, int line, const char* message)
{
    bool reported = false;
    UTlFunc::_assert_HW(expression, TRcInstrAcqBrisa::AssertSource, line, message, reported);
}

// The status becomes the code unless it already holds one as great, both
// taken unsigned.
void BrisaRaiseTo(DDrStatus& status, ViStatus code)
{
    if (static_cast<uint32_t>(status.GetCode()) < static_cast<uint32_t>(code)) {
        status = code;
    }
}

} // namespace

// What the delay measurement changes on the borrowed calibration setup and
// the board configuration, and puts back in the order the hardware takes
// it: the trigger source first, then the timebase, then the configuration.
class TRcInstrAcqBrisa::DelaySettings
{
public:
    DelaySettings(TRcInstrSetup& calSetup, TRcBoardConfA& conf)
        : m_setup(calSetup), m_tb(*calSetup.GetTbSetup()), m_conf(conf),
          m_segments(m_tb.GetMemSegments(UTlVar::Status::Coherent)),
          m_samples(m_tb.GetMemSamples(UTlVar::Status::Coherent)),
          m_delay(m_tb.GetDelay(UTlVar::Status::Coherent)),
          m_interval(m_tb.GetSampInterval(UTlVar::Status::Coherent))
    {}

    // The calibration setup takes the user's state, paths and clock.
    void AlignWith(const TRcInstrSetup& user)
    {
        const TRcTbSetup& userTb = *user.GetTbSetup();
        m_setup.SetInSameState(&user);
        m_setup.GetLUVSetup().Copy(user.GetLUVSetup());
        const MvCkState clock = userTb.GetClockState(UTlVar::Status::Coherent);
        m_tb.SetClockState(clock, true);
        if (clock == MvCkExtContinuous) {
            m_tb.SetExtCkFrequencies(userTb.GetExtInputFreq(UTlVar::Status::Coherent),
                                     userTb.GetExtCkSampFreq(UTlVar::Status::Coherent));
        }
        m_tb.Update(false);
        m_tb.SetSampInterval(userTb.GetSampInterval(UTlVar::Status::Coherent));
        m_tb.Update(false);
    }

    // The trigger on the channel's calibration signal at level 0, the
    // configuration of a calibration, 50 segments of 300 samples with the
    // trigger on sample 150.
    TRcChanConf Prepare(const TRcChanDesc& channel, TRcTriggerSource& source, TRcChannelSetup& channelSetup)
    {
        TRcTriggerSetup& trigger = m_setup.GetTrigSetup();
        int32_t hardwareSource = 0;
        TRcTriggerSource* current = nullptr;
        trigger.GetCurrentTrigSrc(&hardwareSource, &current);
        m_currentPattern = current != nullptr && current->GetChanDesc() != nullptr
                               ? current->GetChanDesc()->GetTrigSrcPattern()
                               : trigger.GetTrigSourcePattern();
        m_trigClass = trigger.GetTrigClass();
        m_source = &source;
        m_slope = source.GetTrigSlope();
        m_level = source.GetTrigLevel();
        m_coupling = source.GetCoupling();
        m_channelSetup = &channelSetup;
        trigger.SetTrigClass(0);
        source.SetTrigSlope(0);
        source.SetTrigLevel(0.0);
        source.SetCoupling(BrisaDelayCoupling);
        source.SetEnabled(true);
        trigger.Update();
        m_conf.SetIsCalibrationConfig(true, TRcBoardConfA::InterleaveAsSetup);
        m_conf.AddCalFlag(BrisaDelayCalFlag);
        m_conf.SetMeasuredDeltaDelay(0.0);
        const double interval = m_tb.GetSampInterval(UTlVar::Status::Coherent);
        m_tb.SetMemSegments(DelaySegments);
        m_tb.SetMemSamples(DelaySamples);
        m_tb.Update(false);
        m_tb.SetDelay(-DelayTriggerSample * interval);
        m_tb.Update(false);
        const TRcChanConf conf = m_conf.GetChanConf(m_setup.GetLUVSetup(), m_tb, channel);
        channelSetup.SetCalState(BrisaDelayCalState);
        return conf;
    }

    void Restore(TRcInstrSetup& user)
    {
        if (m_source != nullptr) {
            TRcTriggerSetup& trigger = m_setup.GetTrigSetup();
            m_source->SetTrigSlope(m_slope);
            m_source->SetTrigLevel(m_level);
            m_source->SetCoupling(m_coupling);
            trigger.SetTrigSrcPattern(m_currentPattern);
            trigger.SetTrigClass(m_trigClass);
            trigger.Update();
        }
        m_tb.SetSampInterval(m_interval);
        m_tb.SetMemSegments(m_segments);
        m_tb.SetMemSamples(m_samples);
        m_tb.SetDelay(m_delay);
        m_tb.Update(false);
        GiveBackConfiguration(user);
    }

    // The part of the restoring that needs no memory: the configuration out
    // of its calibration with the signal off, the channel out of its
    // calibration state, both setups to be loaded whole.
    void GiveBackConfiguration(TRcInstrSetup& user)
    {
        m_conf.RemoveCalFlag(BrisaDelayCalFlag);
        m_conf.SetIsCalibrationConfig(false, TRcBoardConfA::InterleaveAsSetup);
        if (m_channelSetup != nullptr) {
            m_channelSetup->SetCalState(0);
        }
        m_setup.SetChanged();
        user.SetChanged();
    }

private:
    TRcInstrSetup& m_setup;
    TRcTbSetup& m_tb;
    TRcBoardConfA& m_conf;
    const int32_t m_segments;
    const int32_t m_samples;
    const double m_delay;
    const double m_interval;
    TRcTriggerSource* m_source = nullptr;
    TRcChannelSetup* m_channelSetup = nullptr;
    uint32_t m_currentPattern = 0;
    int32_t m_trigClass = 0;
    TRcDescTrigA::TrgSlope m_slope = 0;
    double m_level = 0.0;
    TRcTriggerSource::TrgCoupling m_coupling = 0;
};

TRcInstrAcqBrisa::TRcInstrAcqBrisa(UTlAttrList& list, const UTlIniFile& iniFile,
                                   TRcInstrStateMachine& stateMachine, const DDrBoards& boards,
                                   DDrBoard* master, TRcBoardConfA* boardConf, const DDrBoard::Visibility&)
    : TRcInstrAcq(list, iniFile, stateMachine, boards, boardConf),
      m_master(dynamic_cast<TRcBoardBrisa*>(master))
{
    size_t slave = 0;
    for (DDrBoard* board : boards) {
        if (board != master && slave < m_slaves.size()) {
            m_slaves[slave++] = dynamic_cast<TRcBoardBrisa*>(board);
        }
    }
}

TRcInstrAcqBrisa::~TRcInstrAcqBrisa() = default;

TRcBoard* TRcInstrAcqBrisa::GetMasterP() const
{
    return m_master;
}

TRcBoard* TRcInstrAcqBrisa::GetSlaveP(int32_t index) const
{
    return index >= 0 && index < GetNbrSlaves() && index < MaxSlaves ? m_slaves[index] : nullptr;
}

DDrStatus TRcInstrAcqBrisa::LoadPartialAndStart(const TRcAcqSetup& acq)
{
    return LoadPartialAndStartBoards(acq);
}

DDrStatus TRcInstrAcqBrisa::LoadFullStart()
{
    return LoadFullStartBoards();
}

DDrStatus TRcInstrAcqBrisa::LoadFull(TRcInstrSetup* setup, AfterStartType* afterStart)
{
    return LoadFullAndSleep(setup, nullptr, afterStart);
}

DDrStatus TRcInstrAcqBrisa::LoadFreeBank(const TRcInstrSetup& setup)
{
    DDrTRcInstr(m_master->GetDevice(), "LoadFreeBank()\n");
    DDrStatus status;
    for (int32_t i = 0; i < GetNbrSlaves(); ++i) {
        status.KeepWorse(m_slaves[i]->LoadFreeBank(setup));
    }
    status.KeepWorse(m_master->LoadFreeBank(setup));
    ++m_banksFreed;
    GetStateMachine().SetDataReady(false);
    return status;
}

DDrStatus TRcInstrAcqBrisa::Start(TRcInstrSetup* setup, const StartType& start, int32_t, int32_t,
                                  bool measuresEnabled, AfterStartType* afterStart)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    stateMachine.SetMeasuresEnabled(measuresEnabled);
    const TRcAcqSetup& acq = setup->GetAcqSetup();
    const bool calibration = start == StartCalibrationWaited || start == StartCalibrationLeftRunning;
    const bool changed = setup->IsDirty();
    const bool fullCandidate = calibration || start == StartLoadOnly || changed;
    AfterStartType after = AfterStartNothing;
    DDrStatus status;
    bool fullLoad = false;
    if (fullCandidate && start != StartFreeBank) {
        if (stateMachine.IsFullLoadPending() || start == StartContinuous) {
            status.KeepWorse(Stop(*setup));
        }
        fullLoad = true;
    } else if (stateMachine.IsFullLoadPending()) {
        status.KeepWorse(Stop(*setup));
        fullLoad = true;
    } else if (start == StartFreeBank || (start == StartContinuous && stateMachine.IsRunning())) {
        status.KeepWorse(LoadFreeBank(*setup));
    } else {
        status.KeepWorse(LoadPartialAndStart(acq));
        if (start == StartContinuous) {
            status.KeepWorse(LoadFreeBank(*setup));
        }
    }
    if (fullLoad) {
        if (calibration) {
            GetBoardConf()->SetMeasuredDeltaDelay(0.0);
        } else if (start != StartLoadOnly) {
            status.KeepWorse(m_master->CalibrateMini());
        }
        const DDrStatus loaded = LoadFull(setup, &after);
        status.KeepWorse(loaded);
        if (loaded.GetSeverity() > 1) {
            // The module holds part of the setup at most: started, here or
            // after the trigger-delay measurement, it would acquire under
            // settings nobody asked for, and its memory belongs to the setup
            // replaced.
            stateMachine.SetDataInvalid();
            after = AfterStartNothing;
        } else if (start == StartLoadOnly) {
            // What the memory holds was acquired with the setup loaded
            // before: read under the one loaded now, which nothing acquired
            // with, it would be described by settings it never ran with.
            if (changed) {
                stateMachine.SetDataInvalid();
            }
        } else if (after != TRcBoard::AfterLoadCaptureAdjusted || calibration) {
            status.KeepWorse(LoadFullStart());
            if (start == StartContinuous || start == StartFreeBank) {
                status.KeepWorse(LoadFreeBank(*setup));
            }
        }
    }
    if (afterStart != nullptr) {
        *afterStart = after;
    }
    if (acq.GetAcqModeFlags(UTlVar::Status::Coherent) == TRcDescBoardA::FlagFreeRun) {
        status.KeepWorse(m_master->AcqForceTrigger(acq, 0, 0, 0));
    }
    if (start == StartCalibrationLeftRunning) {
        stateMachine.Done();
    }
    return status;
}

// The full load re-adjusted the master's capture, so the trigger no longer
// falls where the configuration says: the delay is measured on both slopes
// of the calibration signal, kept unless the master is simulated, and the
// user's acquisition starts after the calibration setup is put back. A
// load-only request measures too: the clock it restarted is not restarted
// by the next load, so no later start would measure the delay again.
DDrStatus TRcInstrAcqBrisa::AfterStart(TRcInstrSetup* setup, TRcInstrSetup* calSetup, const StartType& start,
                                       const AfterStartType&, bool measuresEnabled)
{
    TRcBoardConfA* conf = GetBoardConf();
    if (m_master == nullptr || conf == nullptr || calSetup == nullptr || calSetup->GetTbSetup() == nullptr ||
        setup->GetTbSetup() == nullptr) {
        return MORVANE_ERROR_TOR_T0_ADJUSTMENT;
    }
    DelaySettings settings(*calSetup, *conf);
    settings.AlignWith(*setup);
    int32_t converters = 0;
    int32_t mask = 0;
    calSetup->GetLUVSetup().GetChannelCombination(&converters, &mask);
    const int32_t channels = m_master->GetBoardDesc().GetNbrOfDigChannels();
    const int32_t lowest = std::countr_zero(static_cast<uint32_t>(mask));
    const TRcChanDesc* channel =
        mask != 0 && lowest < channels ? m_master->GetDigChanDesc(channels - lowest - 1) : nullptr;
    TRcTriggerSource* source =
        channel != nullptr ? calSetup->GetTrigSetup().GetSetupOfTrigSource(*channel) : nullptr;
    TRcChannelSetup* channelSetup = channel != nullptr ? channel->GetDigSetupCalP() : nullptr;
    if (source == nullptr || channelSetup == nullptr) {
        return MORVANE_ERROR_TOR_T0_ADJUSTMENT;
    }
    DDrStatus status;
    // What failed besides a missed adjustment: a simulated master answers
    // the adjustment's error as success, and a refused request of the other
    // slope or of the start must not go under its higher code.
    DDrStatus failed;
    const auto merge = [&](const DDrStatus& part) {
        status.KeepWorse(part);
        if (part.GetSeverity() > 1 && part.GetCode() != MORVANE_ERROR_TOR_T0_ADJUSTMENT) {
            failed.KeepWorse(part);
        }
    };
    double delays[2] = {0.0, 0.0};
    const uint64_t starts = GetStateMachine().GetStartNumber();
    // The measurement acquired on the calibration setup into the memory:
    // until the user's acquisition starts, what is there was not acquired
    // with the user's setup, and read under it would pass for its data.
    const auto invalidate = [&] {
        if (GetStateMachine().GetStartNumber() != starts) {
            GetStateMachine().SetDataInvalid();
        }
    };
    // A measurement that throws (out of memory) gives the setups back all
    // the same: left borrowed, the board configuration would keep the
    // calibration signal on for every later acquisition, and the user's
    // setup, unchanged, would start on the calibration load the module
    // holds.
    try {
        const TRcChanConf chanConf = settings.Prepare(*channel, *source, *channelSetup);
        for (int32_t slope = 0; slope <= BrisaFallingSlope; ++slope) {
            source->SetTrigSlope(slope);
            calSetup->GetTrigSetup().Update();
            calSetup->SetChanged();
            merge(MeasureTriggerDelay(*calSetup, *channel, chanConf, slope, &delays[slope]));
        }
        const double result = delays[0] != 0.0 ? delays[0] : delays[BrisaFallingSlope];
        if (!m_master->GetIsSimulated()) {
            conf->SetMeasuredDeltaDelay(result);
        }
        // The putting back updates the setups as well, and may run out of
        // memory after both slopes were measured.
        settings.Restore(*setup);
    } catch (...) {
        // What needs no memory is given back first: when memory stays gone,
        // the setups' updates throw again.
        settings.GiveBackConfiguration(*setup);
        invalidate();
        settings.Restore(*setup);
        throw;
    }
    invalidate();
    // A missed adjustment still starts the user's acquisition; a request
    // the module refused is answered, so it starts nothing, and the next
    // start measures again.
    if (failed.GetSeverity() <= 1) {
        AfterStartType after = AfterStartNothing;
        merge(Start(setup, start, 0, 0, false, &after));
    }
    GetStateMachine().SetMeasuresEnabled(measuresEnabled);
    if (m_master->GetIsSimulated() && status.GetCode() == MORVANE_ERROR_TOR_T0_ADJUSTMENT) {
        status = failed;
    }
    return status;
}

DDrStatus TRcInstrAcqBrisa::MeasureTriggerDelay(TRcInstrSetup& calSetup, const TRcChanDesc& channel,
                                                const TRcChanConf& chanConf, int32_t slope, double* result)
{
    const TRcTbSetup& tb = *calSetup.GetTbSetup();
    const TRcAcqSetup& acq = calSetup.GetAcqSetup();
    const int32_t segments = tb.GetMemSegments(UTlVar::Status::Coherent);
    const double interval = tb.GetSampInterval(UTlVar::Status::Coherent);
    const double sign = slope == BrisaFallingSlope ? -1.0 : 1.0;
    const double sentinel = -std::ldexp(1.0, channel.GetNbrOfDataBits() - 1) * sign;
    const bool simulated = m_master->GetIsSimulated();
    double threshold = sentinel;
    double sum = 0.0;
    int32_t count = 0;
    DDrStatus status;
    const int32_t repetitions = segments > 0 ? DelaySegments / segments : 0;
    for (int32_t repetition = 0; repetition < repetitions; ++repetition) {
        AfterStartType after = AfterStartNothing;
        const DDrStatus started = Start(&calSetup, StartCalibrationWaited, 0, 0, false, &after);
        status.KeepWorse(started);
        // A start that failed acquired nothing: the memory holds what the
        // acquisition before it left, whose trigger is not this one.
        if (started.GetSeverity() > 1) {
            continue;
        }
        bool running = true;
        for (int32_t poll = 0; running && poll < DelayRunningPolls; ++poll) {
            Running(acq, false, &running);
        }
        if (running) {
            break;
        }
        TRcBoardRead* reader = m_master->GetBoardReadP(&acq);
        for (int32_t segment = 0; reader != nullptr && segment < segments; ++segment) {
            TRcWformAddress address;
            TRcReadDataTimer timer;
            int8_t* data = m_delayBuffer.data();
            // A segment not read measures nothing: without its descriptor
            // there is no trigger position, and without its samples the
            // buffer still holds those of the segment read before it.
            const DDrStatus described = reader->ReadDescStd(calSetup, GetStateMachine(), 0, segment, address);
            if (described.GetSeverity() > 1) {
                status.KeepWorse(described);
                continue;
            }
            const DDrStatus read = reader->ReadSingleSegment(
                calSetup, GetStateMachine(), channel, chanConf, ReadModeStdW, ReadInt8, 0, segment, 0,
                DelaySamples, address, m_delayBuffer.data(), DelayBufferBytes, &data, timer);
            if (read.GetSeverity() > 1) {
                status.KeepWorse(read);
                continue;
            }
            const int64_t offset = data - m_delayBuffer.data();
            // A read that places the data where it does not fit is not used.
            if (offset < 0 || offset + DelaySamples > DelayBufferBytes) {
                continue;
            }
            const int8_t* samples = data;
            if (threshold == sentinel) {
                threshold = sign * std::accumulate(samples, samples + DelaySamples, 0.0) / DelaySamples;
            }
            double previous = sentinel;
            for (int32_t i = 0; i < DelaySamples; ++i) {
                const double value = sign * samples[i];
                if (i > 0 && previous <= threshold && threshold < value) {
                    const double pitch = value - previous;
                    if (!(pitch > MinPitch || simulated)) {
                        BrisaAssert("a > MIN_PITCH || boardP->GetDDrDevice().IsSimulated()", 193,
                                    BrisaPitchText);
                    }
                    // Counted from the first sample read, which the
                    // descriptor's position refers to: where the read put
                    // it in the buffer (its alignment) is no time.
                    const double crossing = (i - 1) + (threshold - previous) / pitch;
                    sum += (crossing + address.m_horPos) * interval;
                    ++count;
                    break;
                }
                previous = value;
            }
        }
    }
    if (count == 0) {
        if (!simulated) {
            BrisaAssert("(nbrDelay != 0) || boardP->GetDDrDevice().IsSimulated()", 281, BrisaNoMeasureText);
        }
        // A start or read the module refused is why nothing was measured:
        // raised to the adjustment's error, which a simulated master answers
        // as success, the refusal would go unanswered there.
        if (!simulated || status.GetSeverity() < 2) {
            BrisaRaiseTo(status, MORVANE_ERROR_TOR_T0_ADJUSTMENT);
        }
        *result = 0.0;
        return status;
    }
    *result = -(tb.GetDelay(UTlVar::Status::Saved) + sum / count);
    const double limit = MaxDiffDelayInSamples * interval;
    if (*result > limit) {
        if (!simulated) {
            BrisaAssert("diffDelay <= MAX_DIFF_DELAY_IN_SAMPLES*samplInterval", 250, BrisaBoundsText);
            BrisaRaiseTo(status, MORVANE_ERROR_TOR_T0_ADJUSTMENT);
        }
        *result = limit;
    }
    return status;
}

void TRcInstrAcqBrisa::StopTimedOut()
{
    BrisaAssert("acqDoneAfterStopSuccedded", 856, BrisaStopText);
}

DDrStatus TRcInstrAcqBrisa::Stop(const TRcInstrSetup& setup)
{
    return StopBoards(setup, true, true);
}

DDrStatus TRcInstrAcqBrisa::RestoreRegisters(TRcInstrSetup*, const TRcBoardDelay&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

// A continuous acquisition answers from the state machine alone.
DDrStatus TRcInstrAcqBrisa::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    const bool continuous = acq.GetIsContinuous(UTlVar::Status::Saved);
    if (!readHardware && continuous) {
        if (running != nullptr) {
            *running = GetStateMachine().IsRunning();
        }
        return DDrStatus();
    }
    return RunningOfMaster(readHardware, true, running);
}

DDrStatus TRcInstrAcqBrisa::DataReady(const TRcAcqSetup& acq, bool* ready)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    if (stateMachine.IsRunning() && acq.GetIsContinuous(UTlVar::Status::Saved)) {
        bool answer = stateMachine.IsDataReady();
        DDrStatus status;
        if (!answer) {
            status = m_master->AcqSARDataReady(acq, &answer);
            stateMachine.SetDataReady(answer);
        }
        if (ready != nullptr) {
            *ready = answer;
        }
        return status;
    }
    bool running = false;
    const DDrStatus status = Running(acq, false, &running);
    if (ready != nullptr) {
        *ready = !running;
    }
    return status;
}

DDrStatus TRcInstrAcqBrisa::WaitForEnd(DDrInstrMutex* mutex, const TRcAcqSetup& acq, int32_t timeoutMs)
{
    TRcInstrStateMachine& stateMachine = GetStateMachine();
    const uint32_t freed = m_banksFreed;
    const uint64_t starts = stateMachine.GetStartNumber();
    const DDrStatus status =
        mutex->DuringInterruptWait([&] { return m_master->WaitForAcquisitionEnd(acq, timeoutMs); });
    // Another thread may have stopped the acquisition meanwhile, or found
    // the bank the wait saw end, read it and freed it: then its state
    // stands, and the next bank is not ready till it fills.
    if (!stateMachine.IsRunning() || freed != m_banksFreed) {
        return status;
    }
    // Another thread stopped it and started the next one meanwhile: the end
    // the wait saw is not that one's, which runs on.
    if (stateMachine.GetStartNumber() != starts) {
        return MORVANE_ERROR_INSTRUMENT_STOPPED;
    }
    if (status.GetCode() == MORVANE_ERROR_IO_READ) {
        stateMachine.SetIOError();
    } else if (WaitAnsweredEnd(status)) {
        if (!acq.GetIsContinuous(UTlVar::Status::Saved)) {
            stateMachine.Done();
        }
        stateMachine.SetDataReady(true);
    }
    return status;
}

DDrStatus TRcInstrAcqBrisa::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier,
                                         int32_t flags)
{
    return ForceTriggerOfMaster(acq, type, modifier, flags);
}
