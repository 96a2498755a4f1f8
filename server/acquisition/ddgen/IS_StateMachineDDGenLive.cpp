#include "IS_StateMachineDDGenLive.h"

#include "GftApi.h"
#include "IS_GftApiMapper.h"
#include "IS_InstrumentBase.h"
#include "IS_ServiceReply.h"
#include "IS_Status.h"

#include <QObject>
#include <QThread>

#include <mutex>

namespace {

struct TriggerConfiguration
{
    int32_t mode;
    int32_t source;
};

// By command: single, normal, auto.
TriggerConfiguration ConfigurationOf(int32_t command)
{
    switch (command) {
    case IS_StateMachineBase::SingleMode:
        return {1, 0};
    case IS_StateMachineBase::AutoMode:
        return {0, 1};
    default:
        return {0, 0};
    }
}

bool IsGenerationCommand(int32_t command)
{
    return command >= IS_StateMachineBase::SingleMode && command <= IS_StateMachineBase::AutoMode;
}

} // namespace

IS_StateMachineDDGenLive::IS_StateMachineDDGenLive(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument), m_api(IS_GftApiMapper::instance())
{
    m_locked = false;
    StartOrThrow("Instrument State Machine start failed", __FILE__, __LINE__);
}

IS_StateMachineDDGenLive::~IS_StateMachineDDGenLive()
{
    StopThread();
}

QString IS_StateMachineDDGenLive::Run(int32_t mode)
{
    return UnderWaitLock([this, mode] {
        if (!isRunning() || m_state == Stopped) {
            return IS_ServiceReply::Warning(IS_Status::MachineNotReady,
                                            QObject::tr("Instrument state machine is not ready"));
        }
        if (!IsGenerationCommand(mode) && mode != m_command) {
            return IS_ServiceReply::Warning(static_cast<int32_t>(IS_Status::InvalidReplyText),
                                            QObject::tr("Run mode not supported"));
        }
        // A stop asked for a moment ago that the running loop has not acted
        // on yet would end the generation after this reply told the client
        // it goes on: the later request wins. Also in idle: the idle step
        // forgets a stop before it reads the command, and a stop given after
        // that read would end this run once the generation started.
        m_stopRequested = false;
        // A run given while the error step ends a failed generation, in its
        // mode or another, is answered as taken: it stands once the device
        // stopped.
        if (m_state == Error && IsGenerationCommand(mode)) {
            m_runGivenSinceFailure = true;
        }
        if (mode == m_command) {
            return IS_ServiceReply::Info(IS_Status::Information,
                                         QObject::tr("Running (%1)").arg(CommandName()));
        }
        if (m_state == Idle) {
            const QString name = GiveRunLocked(mode);
            Wake();
            return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Running (%1)").arg(name));
        }
        // The restart is flagged before the command changes: a step that
        // sees the new command sees the restart too. Not while the
        // generation starts: the starting step reads the command after its
        // device stop and, under this lock, starts again for a command
        // changed since. A second restart would stop the device again and
        // clear a single mode's firing that came in between.
        if (m_state == GenerationRunning) {
            m_settingsChanged = true;
        }
        m_command = mode;
        return IS_ServiceReply::Info(IS_Status::Information,
                                     QObject::tr("Run mode changed to (%1)").arg(CommandName()));
    });
}

void IS_StateMachineDDGenLive::SettingsChanged()
{
    // The starting step clears the flag as it reads the outputs, and reads
    // them again for a write that landed meanwhile: a write landing after
    // its last read stays flagged, and the running step that follows
    // restarts with it.
    if (m_state == GenerationRunning || m_state == StartingGeneration) {
        m_settingsChanged = true;
    }
}

void IS_StateMachineDDGenLive::HandleError(int32_t status)
{
    if (status >= GFT_ERROR_FIRST && status <= GFT_ERROR_LAST) {
        StatusText(status, m_api->GftErrorText(status));
    } else {
        IS_StateMachineBase::HandleError(status);
    }
}

int32_t IS_StateMachineDDGenLive::MoveFrom(int32_t source, int32_t target)
{
    UnderWaitLock([this, source, target] {
        if (m_state == source) {
            m_state = target;
        }
    });
    return 0;
}

int32_t IS_StateMachineDDGenLive::Step()
{
    if ((m_state == GenerationRunning || m_state == StartingGeneration) && IsLeft()) {
        return EndLeftGeneration();
    }
    switch (m_state) {
    case Idle:
        return IdleStep();
    case ReadingTemperature:
        return ReadingTemperatureStep();
    case Error:
        return ErrorStep();
    case GenerationRunning:
        return RunningStep();
    case StartingGeneration:
        return StartingStep();
    default:
        return 0;
    }
}

int32_t IS_StateMachineDDGenLive::IdleStep()
{
    m_stopRequested = false;
    ClearError();
    const int32_t command = m_command;
    if (IsGenerationCommand(command)) {
        return EnterStartingGeneration();
    }
    if (command == Temperature) {
        return EnterReadingTemperature();
    }
    return 0;
}

int32_t IS_StateMachineDDGenLive::EnterStartingGeneration()
{
    UnderWaitLock([this] {
        // The idle step read the command before this lock: a stop given
        // since, in idle, cleared it and told the client "Stopped". The
        // starting step would serve that stop by ending the command, which
        // may be a temperature reading given after it. A mode given since
        // is the one the starting step reads.
        if (m_state == Idle && IsGenerationCommand(m_command)) {
            m_state = StartingGeneration;
        }
    });
    return 0;
}

int32_t IS_StateMachineDDGenLive::ReadingTemperatureStep()
{
    int32_t status = 0;
    if (m_temperatureRequested) {
        status = ReadTemperature();
    }
    const int32_t command = m_command;
    switch (command) {
    case SingleMode:
    case NormalMode:
    case AutoMode:
        // A generation asked for while the temperature was read starts now
        // (a single generation ends at its firing, never here).
        return MoveFrom(ReadingTemperature, StartingGeneration);
    case Temperature:
        return status != 0 ? Fail(status) : EndCommandUnlessChanged(command);
    default:
        return status;
    }
}

int32_t IS_StateMachineDDGenLive::ErrorStep()
{
    TellLastError();
    if (IsHardwareFailure() != 0) {
        return EnterHardwareFailure();
    }
    return StopGeneration();
}

int32_t IS_StateMachineDDGenLive::StopGeneration()
{
    // The command ends before the device stops, as in the digitizer's live
    // machine: a run given while it stops, or since the failure, is served
    // from idle, unless a stop given after it ends it there.
    EndFailedCommand();
    const int32_t status = StopDeviceUnlessLeft();
    if (status == 0) {
        EnterIdleAfterDeviceStop();
    }
    return status;
}

int32_t IS_StateMachineDDGenLive::StopDevice()
{
    return m_api->Checked("Gft1208Stop", m_api->Gft1208Stop(m_driverHandle));
}

bool IS_StateMachineDDGenLive::IsLeft() const
{
    return m_instrument.ActiveStateMachine() != this;
}

int32_t IS_StateMachineDDGenLive::StopDeviceUnlessLeft()
{
    // Under the mutex the shot arms under: a stop that finds this machine
    // still active comes before the shot's arming.
    const std::lock_guard lock(m_instrument.Mutex());
    return IsLeft() ? 0 : StopDevice();
}

bool IS_StateMachineDDGenLive::ServeStopGivenMeanwhile(int32_t& status)
{
    status = 0;
    if (!m_stopRequested) {
        return false;
    }
    const int32_t state = m_state;
    status = StopOnRequest([this] { return StopDeviceUnlessLeft(); });
    // A run given since withdrew the request: nothing stopped, the state
    // stays.
    return status != 0 || m_state != state;
}

int32_t IS_StateMachineDDGenLive::EndLeftGeneration()
{
    UnderWaitLock([this] {
        m_command = NoCommand;
        m_state = Idle;
    });
    return 0;
}

int32_t IS_StateMachineDDGenLive::RunningStep()
{
    // Read first: a command changed from here on restarts the generation.
    const int32_t command = m_command;
    if (m_stopRequested) {
        return StopOnRequest([this] { return StopDeviceUnlessLeft(); });
    }
    if (m_settingsChanged) {
        return MoveFrom(GenerationRunning, StartingGeneration);
    }
    if (m_enableSleep != 0) {
        QThread::msleep(static_cast<unsigned long>(m_sleepValue));
    }
    m_acquisitionDone = false;
    uint16_t triggerStatus = 0;
    const int32_t status =
        m_api->Checked("Gft1208CrRead", m_api->Gft1208CrRead(m_driverHandle, &triggerStatus));
    // An Unlock given during the poll left the generation: nothing of it
    // may stop or re-arm the device the shot arms next.
    if (IsLeft()) {
        return EndLeftGeneration();
    }
    if (status != 0) {
        return Fail(status);
    }
    if (triggerStatus != m_mask) {
        return 0;
    }
    m_acquisitionDone = true;
    m_instrument.CountAcquisition();
    // A stop given while this poll waited is served before the firing
    // re-arms or restarts the device: the outputs must not fire again after
    // the client was told "Stopped". A run given since withdrew it.
    if (int32_t stopped = 0; ServeStopGivenMeanwhile(stopped)) {
        return stopped;
    }
    // A run mode given while this poll waited restarts the generation in
    // that mode: the firing seen belongs to the mode before, and must not
    // end a single mode that never started.
    if (m_command != command) {
        return MoveFrom(GenerationRunning, StartingGeneration);
    }
    if (m_command == SingleMode) {
        // A run given while the device stops takes the command over: the
        // restart it flagged starts the generation in that mode.
        const int32_t stopped = StopDeviceUnlessLeft();
        return stopped != 0 ? stopped : EndCommandUnlessChanged(SingleMode);
    }
    // A setting written while this poll waited restarts the generation in
    // place of the re-arm, whose start the restart would stop again at once,
    // clearing a firing that came in between.
    if (m_settingsChanged) {
        return MoveFrom(GenerationRunning, StartingGeneration);
    }
    int32_t code = 0;
    bool left = false;
    {
        const std::lock_guard lock(m_instrument.Mutex());
        left = IsLeft();
        if (!left) {
            code = m_api->Checked("Gft1208Stop", m_api->Gft1208Stop(m_driverHandle));
            // A stop given while the device stopped leaves it stopped for
            // the next step to serve, and so does a run mode given then,
            // whose restart flagged starts the generation in that mode; a
            // run given after the stop withdraws it, and the flag starts the
            // generation again.
            if (code == 0 && (m_stopRequested || m_settingsChanged)) {
                m_settingsChanged = true;
            } else if (code == 0) {
                code = m_api->Checked("Gft1208Start", m_api->Gft1208Start(m_driverHandle));
            }
        }
    }
    if (left) {
        return EndLeftGeneration();
    }
    return code != 0 ? Fail(code) : 0;
}

int32_t IS_StateMachineDDGenLive::StartingStep()
{
    int32_t status = 0;
    // Each hold of the instrument mutex, which the shot arms under, first
    // asks whether an Unlock left the generation meanwhile.
    bool left = false;
    {
        const std::lock_guard lock(m_instrument.Mutex());
        left = IsLeft();
        uint16_t triggerStatus = 0;
        if (!left) {
            status = m_api->Checked("Gft1208Stop", m_api->Gft1208Stop(m_driverHandle));
        }
        if (!left && status == 0) {
            status = m_api->Checked("Gft1208CrRead", m_api->Gft1208CrRead(m_driverHandle, &triggerStatus));
        }
        if (status == 0 && triggerStatus != 0) {
            status = IS_Status::TriggerStatusNotCleared;
        }
    }
    if (left) {
        return EndLeftGeneration();
    }
    if (status != 0) {
        return Fail(status);
    }
    // The outputs are read again while a write lands as they are read (one
    // that waited for the instrument while the device stopped): the
    // generation starts with the settings read after the last write, and a
    // restart for a write already read would stop the device again and clear
    // a single mode's firing that came in between. A write landing after the
    // last read stays flagged: the running step restarts with it.
    uint16_t mask = 0;
    do {
        m_settingsChanged = false;
        mask = 0;
        for (int32_t channel = 1; channel < m_channelCount; ++channel) {
            const bool active = m_instrument.IsChannelValid(channel);
            m_channelFlags[static_cast<size_t>(channel - 1)] = active ? 1 : 0;
            if (active) {
                mask = static_cast<uint16_t>(mask | (1u << (channel - 1)));
            }
        }
    } while (m_settingsChanged);
    m_mask = mask;
    if (mask == 0) {
        return Fail(IS_Status::NoActiveChannel);
    }
    // A stop given while the device stopped or the outputs were read ends
    // the generation here, before the device starts again.
    if (int32_t stopped = 0; ServeStopGivenMeanwhile(stopped)) {
        return stopped;
    }
    const int32_t command = m_command;
    const TriggerConfiguration configuration = ConfigurationOf(command);
    {
        const std::lock_guard lock(m_instrument.Mutex());
        left = IsLeft();
        if (!left) {
            status = m_api->Checked("Gft1208TrigModeWrite",
                                    m_api->Gft1208TrigModeWrite(m_driverHandle, configuration.mode));
        }
        if (!left && status == 0) {
            status = m_api->Checked("Gft1208TrigSourceWrite",
                                    m_api->Gft1208TrigSourceWrite(m_driverHandle, configuration.source));
        }
        // A stop given while the device was configured leaves it stopped
        // for the stop served below, and so does a run mode given then, for
        // the restart below in that mode; a run given after the stop, or
        // back in this mode, finds the restart flagged.
        if (!left && status == 0 && (m_stopRequested || m_command != command)) {
            m_settingsChanged = true;
        } else if (!left && status == 0) {
            status = m_api->Checked("Gft1208Start", m_api->Gft1208Start(m_driverHandle));
        }
    }
    if (left) {
        return EndLeftGeneration();
    }
    if (status != 0) {
        return Fail(status);
    }
    // A stop given while the device was configured or started ends the
    // generation at once, instead of a restart for a mode given before it.
    if (int32_t stopped = 0; ServeStopGivenMeanwhile(stopped)) {
        return stopped;
    }
    // A mode given while the device was configured starts again in that
    // mode: the device must not run one mode while the machine counts
    // another. Checked under the wait lock, which Run holds as it changes
    // the command.
    UnderWaitLock([this, command] {
        if (m_state == StartingGeneration && m_command == command) {
            m_state = GenerationRunning;
        }
    });
    return 0;
}
