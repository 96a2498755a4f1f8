#include "IS_StateMachineMvD1Live.h"

#include "IS_AutoSetupMvD1.h"
#include "IS_Collector.h"
#include "IS_DriverErrorMessage.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentMvBase.h"
#include "IS_InstrumentMvD1.h"
#include "IS_MemoryManager.h"
#include "IS_ReportError.h"
#include "IS_ServiceReply.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MvDrvD1Acquisition.h"

#include <QObject>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr ViStatus AcquisitionTimeout = static_cast<ViStatus>(0xBFFA4900u);
constexpr ViStatus InstrumentAlreadyStopped = static_cast<ViStatus>(0xBFFA48C6u);
constexpr ViStatus IoReadFailed = static_cast<ViStatus>(0xBFFA48A1u);

} // namespace

IS_StateMachineMvD1Live::IS_StateMachineMvD1Live(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument),
      m_readout(IS_D1Readout::Variant::Live,
                IS_D1Readout::Machine{*this, instrument, m_driverHandle, m_channelFlags, m_adcBits},
                m_channelCount)
{
    m_channelFlags.assign(static_cast<size_t>(m_channelCount), 0);
    StartOrThrow("Instrument State Machine start failed", "MorvaneIS4_/IS_StateMachineMvD1Live", __LINE__);
}

IS_StateMachineMvD1Live::~IS_StateMachineMvD1Live()
{
    StopThread();
}

bool IS_StateMachineMvD1Live::IsBusy() const
{
    // A run given while the calibration or the auto-setup runs takes the
    // command over; either is still busy until its step ends.
    return m_command == Calibration || m_command == AutoSetupCommand || m_state == Calibrating ||
           m_state == InAutoSetup;
}

QString IS_StateMachineMvD1Live::Run(int32_t mode)
{
    return LiveRun(mode);
}

QString IS_StateMachineMvD1Live::Unlock()
{
    return QStringLiteral("Function not supported in Live mode");
}

void IS_StateMachineMvD1Live::SettingsChanged()
{
    if (m_state != Idle) {
        m_settingsChanged = true;
    }
}

int32_t IS_StateMachineMvD1Live::EnterCalibrating()
{
    return m_command == ReadMode ? 0 : IS_StateMachineBase::EnterCalibrating();
}

int32_t IS_StateMachineMvD1Live::EnterStartingAcquisition()
{
    return m_command == ReadMode ? 0 : IS_StateMachineBase::EnterStartingAcquisition();
}

int32_t IS_StateMachineMvD1Live::ReadAcquisitionStatus()
{
    ViInt32 state = 0;
    ViBoolean locked = 0;
    ViInt32 third = 0;
    const int32_t status = MorvnD1_getAcqStatus(m_driverHandle, &state, &locked, &third);
    IS_ReportError(QStringLiteral("getAcqStatus :"), status, __FILE__, __LINE__);
    m_locked = locked != 0;
    return status;
}

void IS_StateMachineMvD1Live::HandleError(int32_t status)
{
    if (!HandleDriverError(*this, m_instrument, status)) {
        IS_StateMachineBase::HandleError(status);
    }
}

bool IS_StateMachineMvD1Live::HandleDriverError(IS_StateMachineBase& machine, IS_InstrumentBase& instrument,
                                                int32_t status)
{
    if (status == 0 || dynamic_cast<IS_InstrumentMvBase*>(&instrument) == nullptr) {
        return true;
    }
    QString text;
    const int32_t asked = IS_DriverErrorMessage(status, text);
    if (asked != 0 || text.contains(QLatin1String("Unknown"))) {
        return false;
    }
    machine.StatusText(status, text);
    return true;
}

int32_t IS_StateMachineMvD1Live::Step()
{
    switch (m_state) {
    case Idle:
        return IdleStep();
    case Calibrating: {
        const int32_t status = CalibrationStep();
        return status != 0 ? Fail(status) : EndCalibrationKeepingRun();
    }
    case ReadingTemperature:
        return ReadingTemperatureStep();
    case AcquisitionComplete:
        return AcquisitionCompleteStep();
    case Error:
        return ErrorStep();
    case StartingAcquisition: {
        // Forgotten before the start, not after it: a setting written while
        // the start holds the instrument mutex flags its change as the start
        // ends, and the armed acquisition, made with the settings before,
        // must start again.
        m_settingsChanged = false;
        const int32_t status = Acquire();
        return status != 0 ? Fail(status) : EnterAcquisitionStarted();
    }
    case AcquisitionStarted:
        if (m_stopRequested) {
            return StopOnRequest([this] { return AbortAcquisition(); });
        }
        if (m_settingsChanged) {
            return AbortAcquisition();
        }
        return WaitForEndOfAcquisition();
    case DataReady:
        return EnterReadingTemperature();
    case Blinking:
        return BlinkEnds() ? EndBlinkKeepingRun() : BlinkStep();
    case InAutoSetup:
        AutoSetupStep();
        return EndAutoSetup();
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvD1Live::IdleStep()
{
    // A stop given after the auto-setup was accepted (its own stop is served
    // by then) is kept for the end of the auto-setup: the idle step forgets
    // the request, and the machine would go on in auto mode after the client
    // was told "Stopped". Seen and forgotten at once, or a stop given in
    // between would be lost.
    const bool stopBeforeAutoSetup = UnderWaitLock([this] {
        const bool kept = m_command == AutoSetupCommand && m_stopRequested;
        m_stopRequested = false;
        return kept;
    });
    // The rest of the idle step's start, without forgetting the request
    // again.
    ClearError();
    const int32_t status = ReadAcquisitionStatus();
    if (status != 0) {
        return Fail(status);
    }
    switch (m_command) {
    case SingleMode:
    case NormalMode:
    case AutoMode:
        return EnterStartingAcquisition();
    case Finder:
        return EnterBlinking();
    case ReadMode:
        // Nothing is read in live mode: the command ends here so that the
        // worker rests again, unless a run given since took it over.
        return EndCommandUnlessChanged(ReadMode);
    case Calibration:
        return EnterCalibrating();
    case Temperature:
        return EnterReadingTemperature();
    case AutoSetupCommand:
        return EnterAutoSetup(stopBeforeAutoSetup);
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvD1Live::ReadingTemperatureStep()
{
    int32_t temperature = 0;
    if (m_temperatureRequested) {
        temperature = ReadTemperature();
    }
    if (m_stopRequested) {
        return StopOnRequest([this] { return AbortAcquisition(); });
    }
    const int32_t command = m_command;
    switch (command) {
    case SingleMode:
        // A single acquisition asked for while a reading from idle ran is
        // still to be made.
        return m_readingFollowsAcquisition ? EndCommandUnlessChanged(command) : EnterNextAcquisition();
    case ReadMode:
        return EndCommandUnlessChanged(command);
    case NormalMode:
    case AutoMode:
        return EnterNextAcquisition();
    case Calibration:
        return EnterCalibrating();
    case Temperature:
        return temperature != 0 ? Fail(temperature) : EndCommandUnlessChanged(command);
    default:
        return 0;
    }
}

int32_t IS_StateMachineMvD1Live::AcquisitionCompleteStep()
{
    if (m_stopRequested) {
        return StopOnRequest([this] { return AbortAcquisition(); });
    }
    if (m_settingsChanged) {
        return AbortAcquisition();
    }
    bool blockTaken = true;
    // The live read-out publishes the block it filled or gives it back: the
    // machine holds none after it.
    const int32_t status = m_readout.ReadBlock(blockTaken, m_forcedTrigger);
    if (status != 0) {
        return Fail(status);
    }
    if (blockTaken) {
        return EnterDataReady();
    }
    if (PoolStoppedUnderRun()) {
        // Someone stopped the pool under the run (the auto-store taking it
        // over): the run starts over.
        return AbortAcquisition();
    }
    if (m_readout.PreparedForAutoStore() && !m_instrument.IsAutoStoreEnabled()) {
        // The auto-store left while its blocks were all filled (its run
        // ended, and a run given before this machine saw the stop it asked
        // for withdrew that stop): no block is stored again, so the run
        // starts over with a pool of its own.
        m_readoutFlag = false;
        return AbortAcquisition();
    }
    QThread::yieldCurrentThread();
    return 0;
}

int32_t IS_StateMachineMvD1Live::ErrorStep()
{
    ReleaseCurrentBlock();
    TellLastError();
    if (IsHardwareFailure() != 0) {
        return EnterHardwareFailure();
    }
    return StopAcquisition();
}

int32_t IS_StateMachineMvD1Live::Acquire()
{
    const std::lock_guard lock(m_instrument.Mutex());
    // Refused by the shot's lock, the start would end the run in an error
    // whose stop ends the shot's acquisition. Flagged as changed: the next
    // step stops (the Unlock asked for it) or starts again, and never waits
    // for the shot's acquisition.
    if (LeftToAShot()) {
        m_settingsChanged = true;
        return 0;
    }
    const int32_t status = MorvnD1_acquire(m_driverHandle);
    IS_ReportError(QStringLiteral("Acquire:"), status, __FILE__, __LINE__);
    // A warning comes with the acquisition started (a module without its
    // offset calibration codes its setups all the same): reported, and the
    // run goes on with it.
    if (status < 0) {
        return status;
    }
    m_triggerWatch.Mark();
    // A stop asked for before this start ends the run at the next step,
    // which aborts this acquisition unread. Preparing the readout for
    // settings written since (the auto-store switching itself off after its
    // stop) would drain the pool and replace the arrays, and the stopped
    // instrument's live traces would lose the last acquisition read. The
    // change stays counted for the next start; a run asked for meanwhile
    // withdraws the stop, and the flag makes it start again prepared.
    if (m_stopRequested) {
        m_settingsChanged = true;
        return 0;
    }
    if (ReadoutOutdated() || !m_readout.HoldsRegisteredArrays()) {
        const int32_t prepared = m_readout.Prepare();
        m_readoutFlag = m_readout.IsPrepared();
        m_dataType = m_readout.DataType();
        m_sampleSize = m_readout.SampleSize();
        return prepared;
    }
    return 0;
}

int32_t IS_StateMachineMvD1Live::EnterAcquisitionStarted()
{
    m_forcedTrigger = false;
    m_state = AcquisitionStarted;
    return 0;
}

int32_t IS_StateMachineMvD1Live::WaitForEndOfAcquisition()
{
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    if (m_enableIrq == 0) {
        ViBoolean done = 0;
        const int32_t polled = MorvnD1_acqDone(m_driverHandle, &done);
        if (polled == 0) {
            if (done != 0) {
                EndOfAcquisition();
            } else {
                ForceTriggerWhenDue();
            }
        }
        // A digitizer that no longer answers (taken off its bus, powered
        // down) would be polled for ever: the run ends with the error, as
        // when the interrupt wait answers it and as a shot's poll does.
        if (polled == IoReadFailed) {
            IS_ReportError(QStringLiteral("MorvnD1_acqDone:"), polled, __FILE__, __LINE__);
            return Fail(polled);
        }
        return 0;
    }
    const int32_t status = MorvnD1_waitForEndOfAcquisition(m_driverHandle, m_irqTimeout);
    if (status != AcquisitionTimeout) {
        IS_ReportError(QStringLiteral("Wait For EndOfAcq:"), status, __FILE__, __LINE__);
    }
    if (status == 0 || status == InstrumentAlreadyStopped) {
        EndOfAcquisition();
        return 0;
    }
    if (status == AcquisitionTimeout) {
        ForceTriggerWhenDue();
        return 0;
    }
    return Fail(status);
}

void IS_StateMachineMvD1Live::EndOfAcquisition()
{
    m_instrument.CountAcquisition();
    if (!m_forcedTrigger) {
        m_instrument.CountTriggeredAcquisition();
    }
    m_state = AcquisitionComplete;
}

void IS_StateMachineMvD1Live::ForceTriggerWhenDue()
{
    if (m_command == AutoMode && m_triggerWatch.Elapsed() > ForcedTriggerSeconds) {
        // An Unlock given while the machine waited: the trigger would end
        // the acquisition of a shot armed since.
        const std::lock_guard lock(m_instrument.Mutex());
        if (LeftToAShot()) {
            return;
        }
        MorvnD1_forceTrig(m_driverHandle);
        m_triggerWatch.Mark();
        m_forcedTrigger = true;
    }
}

int32_t IS_StateMachineMvD1Live::StopAcquisition()
{
    EndFailedCommand();
    return AbortAcquisition();
}

int32_t IS_StateMachineMvD1Live::AbortAcquisition()
{
    const int32_t status = StopDevice();
    if (status == 0) {
        EnterIdleAfterDeviceStop();
    }
    return status;
}

int32_t IS_StateMachineMvD1Live::StopDevice()
{
    // Under the mutex the shot arms under. An Unlock makes the single-shot
    // machine the active one at once, and this machine serves the stop the
    // Unlock asked for only at its next step: the stop would end the
    // acquisition of a shot armed meanwhile before its trigger came, which
    // the shot then reads and saves as taken.
    const std::lock_guard lock(m_instrument.Mutex());
    if (LeftToAShot()) {
        return 0;
    }
    const int32_t status = MorvnD1_stopAcquisition(m_driverHandle);
    IS_ReportError(QStringLiteral("Stop Acquisition:"), status, __FILE__, __LINE__);
    return status;
}

bool IS_StateMachineMvD1Live::LeftToAShot() const
{
    if (m_instrument.ActiveStateMachine() == this) {
        return false;
    }
    // This machine never locks an acquisition, and starts none while one
    // is locked: a lock is a shot's.
    ViInt32 state = 0;
    ViBoolean locked = 0;
    ViInt32 third = 0;
    return MorvnD1_getAcqStatus(m_driverHandle, &state, &locked, &third) == 0 && locked != 0;
}

QString IS_StateMachineMvD1Live::AutoSetup(int32_t mode, int32_t channel)
{
    if (!isRunning() || m_state == Stopped) {
        return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                        QObject::tr("Instrument State Machine is not ready"));
    }
    // Made before the stop: one that runs out of memory leaves the run the
    // auto-setup found going on, not stopped for a request that failed.
    IS_Stopwatch stopwatch;
    // Kept only once the auto-setup is taken: a request refused as busy
    // while an accepted one has not begun would have that one measure its
    // channels instead of fitting them from the auto-mode run it stopped.
    const bool wasAuto = m_command == AutoMode;
    RequestStop();
    // A worker inside its sleep before a wait, or inside the driver's
    // interrupt wait, sees the stop only when they end: the waits cover the
    // sleep and the interrupt time-out on top of their own.
    const int64_t sleepMs = m_enableSleep != 0 ? std::max<int64_t>(0, m_sleepValue) : 0;
    const int64_t irqTimeoutMs = m_enableIrq != 0 ? std::max<int64_t>(0, m_irqTimeout) : 0;
    const auto waitMs = static_cast<int64_t>(AutoSetupWaitMs);
    const int64_t waits = AutoSetupWaits + (sleepMs + irqTimeoutMs + waitMs - 1) / waitMs;
    for (int64_t wait = 1; m_state != Idle || !WaitForRest(0); ++wait) {
        if (wait > waits || stopwatch.Elapsed() >= LongestAutoSetupWaitSeconds) {
            return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::InstrumentBusy),
                                            QObject::tr("Instrument is currently busy"));
        }
        QThread::msleep(AutoSetupWaitMs);
    }
    return UnderWaitLock([this, mode, channel, wasAuto] {
        m_autoSetupWasAuto = wasAuto;
        m_autoSetupMode = mode;
        m_autoSetupChannel = channel;
        m_command = AutoSetupCommand;
        // The stop asked for above is served: the machine rests. A stop
        // from now on is a later request.
        m_stopRequested = false;
        Wake();
        return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Auto Setup done"));
    });
}

int32_t IS_StateMachineMvD1Live::EnterAutoSetup(bool keepStop)
{
    UnderWaitLock([this, keepStop] {
        if (m_command != ReadMode && m_state == Idle) {
            TakeKeptRunLocked();
            m_state = InAutoSetup;
            // Unless a run given since took the command over.
            if (keepStop && m_command == AutoSetupCommand) {
                m_stopRequested = true;
            }
        }
    });
    return 0;
}

int32_t IS_StateMachineMvD1Live::AutoSetupStep()
{
    const std::lock_guard lock(m_instrument.Mutex());
    // Left by an Unlock before it began: its acquisitions, reads and
    // settings would reach the acquisition of a shot armed since.
    if (LeftToAShot()) {
        return 0;
    }
    // Without a performance counter a bare timer answers -1 s, which the
    // messages below would show as the step's duration.
    IS_Stopwatch stopwatch;
    const int32_t channel = m_autoSetupChannel;
    const int32_t mode = m_autoSetupMode;
    const auto* digitizer = dynamic_cast<IS_InstrumentMvD1*>(&m_instrument);
    IS_AutoSetupMvD1* autoSetup = digitizer != nullptr ? digitizer->AutoSetupObject() : nullptr;
    // The waveforms of the last auto-mode run are used only when the
    // machine was acquiring in auto mode; a channel measures without.
    int32_t status = 0;
    if (channel != 0) {
        const IS_Waveform* waveform = nullptr;
        if (m_autoSetupWasAuto) {
            waveform = m_readout.Waveform(channel);
            if (waveform == nullptr) {
                return IS_Status::NullPointer;
            }
        }
        if (autoSetup != nullptr) {
            status = autoSetup->AutoSetupChannel(channel, mode, waveform);
        }
    } else {
        std::vector<const IS_Waveform*> waveforms;
        if (m_autoSetupWasAuto) {
            for (int32_t number = 1; number <= m_channelCount; ++number) {
                waveforms.push_back(m_readout.Waveform(number));
                if (waveforms.back() == nullptr) {
                    return IS_Status::NullPointer;
                }
            }
        }
        if (autoSetup != nullptr) {
            status = autoSetup->AutoSetupAll(mode, m_autoSetupWasAuto ? &waveforms : nullptr);
        }
    }
    const double seconds = stopwatch.Elapsed();
    if (status != 0) {
        IS_Collector::instance()->Error(
            QStringLiteral("Auto setup failed with error 0x%1 (%2 s)")
                .arg(QString::number(static_cast<uint32_t>(status), 16).toUpper(), QString::number(seconds)));
        return status;
    }
    const IS_IdentityBase& identity = m_instrument.Identity();
    const QString model = QString::fromLatin1(identity.Model().Data());
    const QString serial = QString::number(identity.SerialNumber());
    if (channel != 0) {
        IS_Collector::instance()->Info(
            QStringLiteral("Auto setup on %1 %2 channel %3 successful (%4 s)")
                .arg(model, serial, QString::number(channel), QString::number(seconds)));
    } else {
        IS_Collector::instance()->Info(QStringLiteral("Auto setup on %1 %2 successful (%3 s)")
                                           .arg(model, serial, QString::number(seconds)));
    }
    return 0;
}

int32_t IS_StateMachineMvD1Live::EndAutoSetup()
{
    const int32_t status = AbortAcquisition();
    // A stop or a run asked for during the auto-setup is the later request:
    // the machine rests or goes on in that run's mode instead of auto mode.
    UnderWaitLock([this] {
        if (m_stopRequested) {
            m_command = NoCommand;
        } else if (m_command == AutoSetupCommand) {
            m_command = AutoMode;
        }
    });
    return status;
}
