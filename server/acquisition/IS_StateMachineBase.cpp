#include "IS_StateMachineBase.h"

#include "IS_Collector.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentStateBase.h"
#include "IS_MemoryManager.h"
#include "IS_Options.h"
#include "IS_ReportError.h"
#include "IS_ServiceReply.h"
#include "IS_Status.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "Z_Exception.h"
#include "Z_FatalException.h"
#include "Z_Property.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QTime>

#include <array>
#include <chrono>
#include <climits>
#include <new>

namespace {

constexpr unsigned long StartWaitMs = 300;
constexpr unsigned long StopWaitMs = 1000;
constexpr double PoolStopSeconds = 3.0;
constexpr unsigned long BlinkSleepMs = 20;
// The colours of the finder blink: between pulses, the pulse, after a cycle.
constexpr int32_t BlinkDark = 0;
constexpr int32_t BlinkPulse = 1;
constexpr int32_t BlinkPause = 2;

int32_t OptionValue(const char* key)
{
    return IS_Options::instance()->Value(QLatin1String(key)).toInt();
}

const std::array<const char*, 27>& StateNames()
{
    static const std::array<const char*, 27> names = {"stopped",
                                                      "idle",
                                                      "unlock instrument",
                                                      "calibrating",
                                                      "reading temp",
                                                      "acq complete",
                                                      "hardware failure",
                                                      "acq incomplete ack",
                                                      "check instrument",
                                                      "preparing acquisition",
                                                      "checking arm",
                                                      "acquisition running",
                                                      "acquistion saved",
                                                      "force second reading",
                                                      "acquisition saved to destination",
                                                      "check files saved",
                                                      "ready for recovery",
                                                      "error",
                                                      "starting acq",
                                                      "acq started",
                                                      "data ready",
                                                      "blinking",
                                                      "in auto setup",
                                                      "PreparingGen",
                                                      "GenerationRunning",
                                                      "GenerationComplete",
                                                      "StartingGeneration"};
    return names;
}

const std::array<const char*, 11>& CommandNames()
{
    static const std::array<const char*, 11> names = {
        "Stop",      "Single Mode", "Normal Mode", "Auto Mode", "Finder",   "SingleShot",
        "Read Mode", "Calibration", "Temperature", "Unlock",    "AutoSetup"};
    return names;
}

} // namespace

IS_StateMachineBase::IS_StateMachineBase(IS_InstrumentBase& instrument)
    : QThread(nullptr), m_instrument(instrument), m_channelCount(instrument.Identity().NbrChannels()),
      m_memoryManager(IS_MemoryManager::instance()),
      m_poolName(QString::number(instrument.Identity().SerialNumber())),
      m_channelFlags(static_cast<size_t>(std::max(0, m_channelCount)), 0),
      m_calExFlags(OptionValue("calExFlags")), m_driverHandle(instrument.Handle()),
      m_adcBits(instrument.Settings() != nullptr ? instrument.AttributeLong(Z_String("NBRADCBITS"), 0)
                                                 : INT32_MIN),
      m_configuration(Z_String("Configuration")), m_enableIrq(OptionValue("Performance/EnableIRQ")),
      m_enableSleep(OptionValue("Performance/EnableSleep")),
      // A negative sleep would be taken as an unsigned number of
      // milliseconds: a poll that never wakes. It sleeps not at all, as the
      // auto-store thread's does.
      m_sleepValue(std::max(0, OptionValue("Performance/SleepValue"))),
      m_irqTimeout(OptionValue("Performance/IRQTimeout"))
{}

IS_StateMachineBase::~IS_StateMachineBase() = default;

bool IS_StateMachineBase::IsLocked() const
{
    return m_locked;
}

bool IS_StateMachineBase::IsCalibrating()
{
    return UnderWaitLock(
        [this] { return m_state == Calibrating || (m_state == Idle && m_command == Calibration); });
}

bool IS_StateMachineBase::IsAcquisitionRunning() const
{
    return false;
}

bool IS_StateMachineBase::IsProtected() const
{
    return false;
}

void IS_StateMachineBase::SetRunDirectory(const QString&) {}

QString IS_StateMachineBase::Refusal(int32_t status, const QString& message) const
{
    return IS_ServiceReply::Warning(status, message);
}

QString IS_StateMachineBase::UpdateTemperature()
{
    return UnderWaitLock([this] {
        if (!isRunning() || m_state == Stopped || m_state == HardwareFailure) {
            return Refusal(IS_Status::MachineNotReady, QObject::tr("Instrument State Machine is not ready"));
        }
        m_temperatureRequested = true;
        if (m_command != NoCommand || m_state != Idle) {
            return Refusal(IS_Status::MachineNotReady, QObject::tr("Single shot state machine is busy"));
        }
        m_command = Temperature;
        Wake();
        return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Updating temperature"));
    });
}

QString IS_StateMachineBase::Calibrate(bool fast)
{
    return UnderWaitLock([this, fast] {
        if (!isRunning() || m_state == Stopped) {
            return Refusal(IS_Status::MachineNotReady, QObject::tr("Instrument State Machine is not ready"));
        }
        // A command taken in idle and not yet begun (a run the client was
        // told runs) is as busy as one begun: taking it over would drop it
        // unseen.
        if (m_state != Idle || (m_command != NoCommand && m_command != Calibration)) {
            return Refusal(static_cast<int32_t>(IS_Status::InstrumentBusy),
                           QObject::tr("Instrument is currently busy"));
        }
        m_fastCalibration = fast;
        m_command = Calibration;
        Wake();
        return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Calibrating"));
    });
}

QString IS_StateMachineBase::InstrumentFinder(int32_t count)
{
    return UnderWaitLock([this, count] {
        if (!isRunning() || m_state == Stopped) {
            return Refusal(IS_Status::MachineNotReady, QObject::tr("Instrument State Machine is not ready"));
        }
        // A command taken in idle and not yet begun (a run, a calibration or
        // a temperature reading the client was told happens) is as busy as
        // one begun, as for a calibration.
        if ((m_state != Idle && m_state != Blinking) ||
            (m_state == Idle && m_command != NoCommand && m_command != Finder)) {
            return Refusal(static_cast<int32_t>(IS_Status::InstrumentBusy),
                           QObject::tr("Instrument is currently busy"));
        }
        m_blinkCount = count;
        m_command = Finder;
        // The later request wins over a stop not acted on yet, which would
        // end the blink at its first step.
        m_stopRequested = false;
        Wake();
        return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Blinking"));
    });
}

QString IS_StateMachineBase::Unlock()
{
    return QStringLiteral("Unlock currently not implemented.");
}

void IS_StateMachineBase::SettingsChanged() {}

int32_t IS_StateMachineBase::SetIdle()
{
    UnderWaitLock([this] {
        m_command = NoCommand;
        m_runAfterIdleCommand = NoCommand;
        m_state = Idle;
    });
    return 0;
}

QString IS_StateMachineBase::StateName(int32_t state) const
{
    const int32_t named = state == CurrentState ? m_state.load() : state;
    if (named < 0 || named >= static_cast<int32_t>(StateNames().size())) {
        return QStringLiteral("unknown");
    }
    return QLatin1String(StateNames()[static_cast<size_t>(named)]);
}

QString IS_StateMachineBase::CommandName() const
{
    return CommandText(m_command);
}

QString IS_StateMachineBase::CommandText(int32_t command)
{
    if (command < 0 || command >= static_cast<int32_t>(CommandNames().size())) {
        return QString();
    }
    return QLatin1String(CommandNames()[static_cast<size_t>(command)]);
}

int32_t IS_StateMachineBase::StartThread()
{
    if (isRunning()) {
        return 0;
    }
    start(QThread::InheritPriority);
    // The worker reports its rest state; waiting for it on the condition
    // spares the caller a poll.
    std::unique_lock lock(m_wakeMutex);
    m_restReached.wait_for(lock, std::chrono::milliseconds(StartWaitMs),
                           [this] { return m_state != Stopped || !isRunning(); });
    lock.unlock();
    return isRunning() ? 0 : IS_Status::ThreadNotStarted;
}

int32_t IS_StateMachineBase::Start()
{
    return StartThread();
}

bool IS_StateMachineBase::WaitForRest(unsigned long milliseconds)
{
    std::unique_lock lock(m_wakeMutex);
    return m_restReached.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return m_resting; });
}

template <typename Transition> int32_t IS_StateMachineBase::Move(Transition transition)
{
    UnderWaitLock(transition);
    return 0;
}

int32_t IS_StateMachineBase::EnterCalibrating()
{
    return Move([this] {
        if (m_state == Idle) {
            TakeKeptRunLocked();
        }
        if (m_state == Idle || m_state == ReadingTemperature) {
            m_state = Calibrating;
        }
    });
}

int32_t IS_StateMachineBase::EnterReadingTemperature()
{
    return Move([this] {
        if (m_state == Idle) {
            TakeKeptRunLocked();
        }
        if (m_state == Idle || m_state == DataReady) {
            m_readingFollowsAcquisition = m_state == DataReady;
            m_state = ReadingTemperature;
        }
    });
}

int32_t IS_StateMachineBase::EnterBlinking()
{
    return Move([this] {
        // The idle step read the command before this lock: a stop given
        // since, in idle, cleared it and told the client "Stopped".
        if (m_state == Idle && m_command == Finder) {
            m_state = Blinking;
            m_blinkPhase = 0;
        }
    });
}

int32_t IS_StateMachineBase::EnterUnlocking()
{
    return Move([this] {
        if (m_state == Idle) {
            m_state = UnlockInstrument;
        }
    });
}

int32_t IS_StateMachineBase::EnterStartingAcquisition()
{
    return Move([this] {
        // As for the finder: a run that a stop cleared since the idle step
        // read it (a calibration may be given since) starts no acquisition,
        // which would keep the machine busy for a calibration or a finder
        // asked for right after the stop.
        if (m_state == Idle && IsAcquisitionCommand()) {
            m_state = StartingAcquisition;
        }
    });
}

bool IS_StateMachineBase::StopThread()
{
    const bool running = isRunning();
    if (running) {
        UnderWaitLock([this] { m_exitRequested = true; });
        do {
            UnderWaitLock([this] { Wake(); });
        } while (!wait(QDeadlineTimer(StopWaitMs)));
    }
    // The thread's last act is a step under the wait lock; taking the lock
    // once more orders everything it wrote before the caller frees the
    // machine, which QThread::wait does in a way ThreadSanitizer cannot see.
    UnderWaitLock([] {});
    return running;
}

int32_t IS_StateMachineBase::Fail(int32_t status)
{
    RecordError(status);
    UnderWaitLock([this] {
        m_state = Error;
        m_runAfterIdleCommand = NoCommand;
        m_runGivenSinceFailure = false;
    });
    return 0;
}

// The message of a failure is built on the worker, which an exception
// leaving it would end with the whole server: a failure that finds no
// memory for its message keeps its status alone, which the clients still
// read in the "ServerOnError" property.
void IS_StateMachineBase::RecordError(int32_t status)
{
    try {
        HandleError(status);
    } catch (const std::bad_alloc&) {
        const std::lock_guard lock(m_errorMutex);
        m_errorState = m_state;
        m_errorStatus = status;
        m_errorText = QString();
    }
}

// A report that finds no memory in an error step would fail that step in
// turn: "Memory allocation failed!" would take the place of the failure it
// told, and a lost instrument would go idle instead of into its hardware
// failure.
void IS_StateMachineBase::TellLastError()
{
    try {
        ReportLastError();
    } catch (const std::bad_alloc&) {
    }
}

int32_t IS_StateMachineBase::EnterHardwareFailure()
{
    UnderWaitLock([this] {
        m_state = HardwareFailure;
        m_command = NoCommand;
        m_runAfterIdleCommand = NoCommand;
    });
    return 0;
}

int32_t IS_StateMachineBase::ReadTemperature()
{
    const int32_t status = m_instrument.ReadTemperature();
    m_temperatureRequested = false;
    return status;
}

int32_t IS_StateMachineBase::UnlockAcquisition()
{
    return 0;
}

int32_t IS_StateMachineBase::CalibrateWithType(int32_t calType)
{
    return Morvn_calibrateEx(m_driverHandle, calType, 0, m_calExFlags);
}

int32_t IS_StateMachineBase::ReportedCalibration(int32_t calType)
{
    return IS_ReportError(QStringLiteral("CalibrateEx:"), CalibrateWithType(calType), __FILE__, __LINE__);
}

int32_t IS_StateMachineBase::FastCalibration()
{
    if (m_instrument.AttributeValueText(QStringLiteral("ckType")) != QLatin1String("ExtCkContinuous")) {
        // The driver's best fast calibration first; the full one when it
        // supports none.
        for (const int32_t calType : {4, 3, 1}) {
            const int32_t status = CalibrateWithType(calType);
            if (status != MORVANE_ERROR_NOT_SUPPORTED) {
                return IS_ReportError(QStringLiteral("CalibrateEx:"), status, __FILE__, __LINE__);
            }
        }
        return ReportedCalibration(0);
    }
    bool number = false;
    const int32_t mode = m_instrument.AttributeValueText(QStringLiteral("calExtCkModes")).toInt(&number, 10);
    switch (number ? mode : 0) {
    case 4:
        return ReportedCalibration(2);
    case 5:
        if (!m_instrument.StateTime().isValid()) {
            ReportedCalibration(0);
        }
        return ReportedCalibration(2);
    default:
        return ReportedCalibration(0);
    }
}

void IS_StateMachineBase::ReadModuleTemperature(int32_t module, const char* name)
{
    ViInt32 value = IS_InstrumentStateBase::NoTemperature;
    const int32_t status = Morvn_getInstrumentInfo(m_driverHandle, name, &value);
    IS_ReportError(QStringLiteral("getInstrumentInfo('Temperature'):"), status, __FILE__, __LINE__);
    // A failed query writes nothing; the module then has no value.
    if (status < 0) {
        value = IS_InstrumentStateBase::NoTemperature;
    }
    m_instrument.SetCalibrationTemperature(module, value, m_fastCalibration);
    m_instrument.SetModuleTemperature(module, value);
}

void IS_StateMachineBase::ReadCalibrationTemperatures()
{
    // The items are those the instrument's own temperature reading asks
    // for, simulated instruments included: the freshness check compares
    // the temperatures at calibration with the ones read since, and a
    // simulated module left without any would never count as fresh.
    const IS_IdentityBase& identity = m_instrument.Identity();
    if (m_instrument.NbrSlaveModules() > 0) {
        for (int32_t module = 0; module < identity.NbrModules(); ++module) {
            ReadModuleTemperature(module,
                                  QStringLiteral("Temperature %1").arg(module).toLatin1().constData());
        }
        return;
    }
    ReadModuleTemperature(0, "Temperature");
}

int32_t IS_StateMachineBase::CalibrationStep()
{
    if (m_locked) {
        IS_Collector::instance()->Error(
            FormatMessage(QObject::tr("Unable to calibrate instrument! (Instrument locked)"), QString()));
        return 0;
    }
    const bool fast = m_fastCalibration;
    const int32_t result = fast ? FastCalibration() : ReportedCalibration(0);
    const QString kind = fast ? QStringLiteral("fastCal") : QStringLiteral("full");
    const QString stamp = QTime::currentTime().toString(Qt::TextDate);
    if (result != 0) {
        IS_Collector::instance()->Error(FormatMessage(
            QObject::tr("Calibration failed! (calType: %1, timestamp: %2)").arg(kind, stamp), QString()));
        m_instrument.SetCalibrationFailed();
        return result;
    }
    IS_Collector::instance()->Info(FormatMessage(
        QObject::tr("Calibration done! (calType: %1, timestamp: %2)").arg(kind, stamp), QString()));
    m_instrument.SetCalibrationTime(QDateTime::currentDateTime(), fast);
    ReadCalibrationTemperatures();
    return result;
}

int32_t IS_StateMachineBase::BlinkStep()
{
    // Without a performance counter the timer measures nothing: the spell
    // is counted in the steps, one sleep apart, or the LED would stay dark.
    const auto spell = [this] {
        const double elapsed = m_timer.Elapsed(1);
        return elapsed < 0.0 ? m_blinkCounted : elapsed;
    };
    const auto startSpell = [this] {
        m_timer.Mark(1);
        m_blinkCounted = 0.0;
    };
    switch (m_blinkPhase) {
    case 0:
        m_instrument.SetLEDColor(BlinkDark);
        m_blinkPhase = 2;
        startSpell();
        m_blinkRemaining = std::max(0, m_blinkCount.load());
        break;
    case 2:
        if (spell() > 0.4) {
            m_instrument.SetLEDColor(BlinkPulse);
            startSpell();
            m_blinkPhase = 1;
        }
        break;
    case 1:
        if (spell() > 0.3) {
            startSpell();
            if (m_blinkRemaining > 0) {
                --m_blinkRemaining;
            }
            const bool more = m_blinkRemaining > 0;
            m_instrument.SetLEDColor(more ? BlinkDark : BlinkPause);
            m_blinkPhase = more ? 2 : 3;
        }
        break;
    case 3:
        if (spell() > 1.0) {
            m_blinkPhase = 0;
        }
        break;
    default:
        break;
    }
    QThread::msleep(BlinkSleepMs);
    m_blinkCounted += static_cast<double>(BlinkSleepMs) / 1000.0;
    return 0;
}

QString IS_StateMachineBase::Terminate()
{
    StopThread();
    return QStringLiteral("Thread stopped");
}

int32_t IS_StateMachineBase::IsHardwareFailure()
{
    int32_t status = 0;
    int32_t state = 0;
    {
        const std::lock_guard lock(m_errorMutex);
        status = m_errorStatus;
        state = m_errorState;
    }
    const bool lost = status == MORVANE_ERROR_IO_READ || status == IS_Status::IviConnectionLost ||
                      status == VI_ERROR_CONN_LOST ||
                      (status == MORVANE_ERROR_READ_TIMEOUT && state == AcquisitionComplete &&
                       ReadAcquisitionStatus() == MORVANE_ERROR_IO_READ);
    if (!lost) {
        return 0;
    }
    const std::lock_guard lock(m_errorMutex);
    m_errorStatus = MORVANE_ERROR_IO_READ;
    return m_errorStatus;
}

int32_t IS_StateMachineBase::ReadAcquisitionStatus()
{
    return 0;
}

QString IS_StateMachineBase::FormatMessage(const QString& text, const QString& context) const
{
    const IS_IdentityBase& identity = m_instrument.Identity();
    return QStringLiteral("%1 (%2 s/n %3) %4\n%5")
        .arg(QString::fromUtf8(identity.Name().Data()), QString::fromUtf8(identity.Model().Data()),
             QString::number(identity.SerialNumber()), context.isEmpty() ? StateName(CurrentState) : context,
             text);
}

std::shared_ptr<IS_WaveformProducerConsumerBase> IS_StateMachineBase::FindPool() const
{
    return m_memoryManager->FindPool(m_poolName);
}

void IS_StateMachineBase::ReleaseCurrentBlock()
{
    const int32_t block = m_currentBlock.exchange(-1);
    if (const auto pool = FindPool()) {
        pool->ReleaseBlock(block);
    }
}

int32_t IS_StateMachineBase::ReportLastError()
{
    int32_t status = 0;
    QString text;
    {
        const std::lock_guard lock(m_errorMutex);
        status = m_errorStatus;
        text = m_errorText;
    }
    // The instrument tells its warnings: the delay generator's library
    // fails with positive codes, which end a run as any error does.
    if (status > 0 && m_instrument.IsWarningStatus(status)) {
        IS_Collector::instance()->Warning(FormatMessage(text, QString()));
    } else if (status != 0) {
        IS_Collector::instance()->Error(FormatMessage(text, QString()));
    }
    return 0;
}

QString IS_StateMachineBase::ErrorMessage(int32_t status)
{
    switch (status) {
    case static_cast<int32_t>(IS_Status::InstantiationFailed):
        return QObject::tr("Memory allocation failed!");
    case static_cast<int32_t>(IS_Status::AllBlocksBusy):
        return QObject::tr("No available block for the producer, all blocks busy!");
    case IS_Status::CannotStopPool:
        return QObject::tr("Cannot stop the waveform producer/consumer!");
    case IS_Status::NoActiveChannel:
        return QObject::tr("You must active at least one channel!");
    case IS_Status::DataArrayNotCreated:
        return QObject::tr("Unable to create the data array");
    case IS_Status::MultiHitNotSupported:
        return QObject::tr(
            "Multi-hit is not supported.Change the configuration of the instrument to Single-hit");
    case IS_Status::TriggerStatusNotCleared:
        return QObject::tr("Trigger status not cleared!");
    case IS_Status::NoMemoryBlocks:
        return QObject::tr("No memory blocks available!");
    case IS_Status::NullPointer:
        return QObject::tr("Null pointer!");
    default:
        return QObject::tr("Unrecognized error. Please contact Vornell support");
    }
}

void IS_StateMachineBase::HandleError(int32_t status)
{
    if (status != 0) {
        StatusText(status, ErrorMessage(status));
    }
}

QString IS_StateMachineBase::RequestStop()
{
    // An acquisition that waits in the idle state (a run given a moment ago,
    // or one that a settings change sent round again) is cancelled too: the
    // idle step clears the stop request before it starts the command, so
    // the stop would be lost and the run go on. So is a finder not begun:
    // it would blink its whole count after the client was told "Stopped",
    // and a calibration or run asked for next would find it busy. A stop
    // leaves the other commands (a calibration, a temperature reading) to
    // run; a run kept for their end is cancelled with them.
    UnderWaitLock([this] {
        m_stopRequested = true;
        m_runAfterIdleCommand = NoCommand;
        if (m_state == Idle && (IsAcquisitionCommand() || m_command == Finder)) {
            m_command = NoCommand;
        }
    });
    return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Stopped"));
}

QString IS_StateMachineBase::Continue()
{
    m_continueRequested = true;
    return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Continue"));
}

int32_t IS_StateMachineBase::DataTypeFromAdcBits() const
{
    if (m_adcBits == 8) {
        return 0;
    }
    return m_adcBits > 16 ? 2 : 1;
}

QString IS_StateMachineBase::ErrorProperty() const
{
    int32_t state = 0;
    int32_t status = 0;
    QString text;
    {
        const std::lock_guard lock(m_errorMutex);
        state = m_errorState;
        status = m_errorStatus;
        text = m_errorText;
    }
    if (status == 0) {
        return QString();
    }
    Z_Property property(Z_String("ServerOnError"));
    property.AddProperty(Z_String("state"), state);
    property.AddProperty(Z_String("status"), status);
    property.AddProperty(Z_String("log"), Z_String(text.toUtf8().constData()));
    Z_String written;
    property.AsString(written);
    return QString::fromUtf8(written.Data());
}

void IS_StateMachineBase::StatusText(int32_t status, const QString& message)
{
    const QString code =
        QStringLiteral("%1").arg(static_cast<uint32_t>(status), 8, 16, QLatin1Char('0')).toUpper();
    const QString text = message + QStringLiteral("\nError code: 0x%1").arg(code) +
                         QStringLiteral("\nRun mode: %1").arg(CommandName()) +
                         QStringLiteral("\nCurrent state: %1").arg(StateName(CurrentState)) +
                         QStringLiteral("\nLocked state: %1").arg(m_locked ? 1 : 0);
    const std::lock_guard lock(m_errorMutex);
    m_errorState = m_state;
    m_errorStatus = status;
    m_errorText = text;
}

void IS_StateMachineBase::AppendStatusText(const QString& text)
{
    const std::lock_guard lock(m_errorMutex);
    m_errorText += text;
}

int32_t IS_StateMachineBase::StopProducerConsumer()
{
    const auto pool = FindPool();
    if (!pool) {
        return 0;
    }
    pool->Drain(PoolStopSeconds);
    return pool->AllBlocksFree() ? 0 : IS_Status::CannotStopPool;
}

void IS_StateMachineBase::Wake()
{
    // A rest seen from now on is the one after this command.
    m_resting = false;
    m_wakeUp.notify_all();
}

int32_t IS_StateMachineBase::ReadStartStatus()
{
    return ReadAcquisitionStatus();
}

void IS_StateMachineBase::run()
{
    // The idle step reads the status again before each command: a first
    // read that runs out of memory leaves the worker to its loop, where an
    // exception leaving it would end the server.
    try {
        ReadStartStatus();
    } catch (const std::bad_alloc&) {
    }
    for (;;) {
        {
            std::unique_lock lock(m_wakeMutex);
            if (m_state != HardwareFailure) {
                m_state = Idle;
            }
            // A command given since the last step is served without a wait.
            // A run kept for a command that ended without taking it (a
            // failure) is not served by a later command.
            if (m_command == NoCommand) {
                m_runAfterIdleCommand = NoCommand;
            }
            while (m_command == NoCommand && !m_exitRequested) {
                m_resting = true;
                m_restReached.notify_all();
                m_wakeUp.wait(lock);
                m_resting = false;
            }
            if (m_exitRequested) {
                break;
            }
        }
        do {
            // Every family's step does nothing in hardware failure: a command
            // taken there (a single-shot run is taken in any state) ends at
            // once, or the worker would step that state for ever instead of
            // resting.
            if (m_state == HardwareFailure) {
                UnderWaitLock([this] { m_command = NoCommand; });
                break;
            }
            int32_t status = 0;
            try {
                status = Step();
            } catch (const std::bad_alloc&) {
                // An exception leaving the worker would end the server: a
                // step that runs out of memory fails as one that answers a
                // failure, through the error state that gives its block back
                // and stops its acquisition.
                status = Fail(static_cast<int32_t>(IS_Status::InstantiationFailed));
            }
            if (status != 0) {
                UnderWaitLock([this] { m_command = NoCommand; });
                RecordError(status);
                TellLastError();
            }
        } while (m_command != NoCommand && (!m_exitRequested || FinishesBeforeExit()));
    }
    UnderWaitLock([this] {
        m_exitRequested = false;
        m_state = Stopped;
        m_restReached.notify_all();
    });
}

bool IS_StateMachineBase::FinishesBeforeExit() const
{
    return false;
}

int32_t IS_StateMachineBase::DefaultStep()
{
    switch (m_state) {
    case Idle:
        // A command begun from idle clears the last error, as in every other
        // family: the record would otherwise tell the clients of a failed
        // calibration beside the calibration that followed and succeeded.
        if (m_command == Calibration || m_command == Temperature) {
            ClearError();
        }
        if (m_command == Calibration) {
            return EnterCalibrating();
        }
        if (m_command == Temperature) {
            return EnterReadingTemperature();
        }
        return 0;
    case Calibrating: {
        const int32_t status = CalibrationStep();
        return status != 0 ? Fail(status) : SetIdle();
    }
    case ReadingTemperature:
        if (m_temperatureRequested) {
            ReadTemperature();
        }
        return m_command == Temperature ? SetIdle() : 0;
    case Error:
        // A failed calibration leaves the command set: without this the
        // worker would step in "error" for ever and refuse every command.
        TellLastError();
        return IsHardwareFailure() != 0 ? EnterHardwareFailure() : SetIdle();
    default:
        return 0;
    }
}

QString IS_StateMachineBase::LiveRun(int32_t mode)
{
    return UnderWaitLock([this, mode] {
        if (!isRunning()) {
            return Refusal(IS_Status::MachineNotReady,
                           QObject::tr("Instrument state machine is not running"));
        }
        if (m_state == Stopped) {
            return Refusal(IS_Status::MachineNotReady,
                           QObject::tr("Instrument state machine is in Stopped state"));
        }
        // A machine resting in a hardware failure runs nothing until it is
        // replaced: a run taken there would stand as its command, which no
        // stop ends (a stop clears only a command waiting in idle), and the
        // lost instrument would read as running in that mode.
        if (m_state == HardwareFailure) {
            return Refusal(static_cast<int32_t>(IS_Status::InstrumentBusy),
                           QObject::tr("Instrument is currently busy"));
        }
        constexpr int32_t commands[] = {SingleMode, NormalMode, AutoMode, ReadMode};
        const bool known = mode >= 1 && mode <= static_cast<int32_t>(std::size(commands));
        const QString name = known ? GiveRunLocked(commands[mode - 1]) : CommandName();
        // A stop asked for a moment ago that the running loop has not acted
        // on yet would end this run at its next step, after the reply told
        // the client it goes on: the later request wins. Also in idle: the
        // idle step forgets a stop before it reads the status and the
        // command, and a stop given while it reads would end this run.
        m_stopRequested = false;
        if (m_state == Idle) {
            Wake();
            return IS_ServiceReply::Info(IS_Status::Information, QObject::tr("Running (%1)").arg(name));
        }
        return IS_ServiceReply::Info(IS_Status::Information,
                                     QObject::tr("Run mode changed to (%1)").arg(name));
    });
}

bool IS_StateMachineBase::KeepsRunLocked() const
{
    return m_state == Idle &&
           (m_command == Calibration || m_command == Temperature || m_command == AutoSetupCommand);
}

QString IS_StateMachineBase::GiveRunLocked(int32_t command)
{
    if (m_state == Error) {
        m_runGivenSinceFailure = true;
    }
    // A calibration, temperature reading or auto-setup taken in idle and not
    // yet begun (the client's request before this one) is kept: the run
    // follows its end, as a run given while it runs does. Taking its place
    // would drop it unseen.
    if (KeepsRunLocked()) {
        m_runAfterIdleCommand = command;
    } else {
        m_command = command;
    }
    return CommandText(command);
}

void IS_StateMachineBase::TakeKeptRunLocked()
{
    // The command begins: a run kept for it takes the command over, as one
    // given from now on does, and its end serves the run unless a stop came.
    const int32_t kept = m_runAfterIdleCommand.exchange(NoCommand);
    if (kept != NoCommand && KeepsRunLocked()) {
        m_command = kept;
    }
}

bool IS_StateMachineBase::IsAcquisitionCommand() const
{
    return m_command == SingleMode || m_command == NormalMode || m_command == AutoMode ||
           m_command == SingleShot || m_command == ReadMode;
}

void IS_StateMachineBase::EnterIdleAfterDeviceStop()
{
    UnderWaitLock([this] { IdleAfterDeviceStopLocked(); });
}

void IS_StateMachineBase::IdleAfterDeviceStopLocked()
{
    m_state = Idle;
    if (m_stopRequested && IsAcquisitionCommand()) {
        m_command = NoCommand;
    }
}

void IS_StateMachineBase::EndFailedCommand()
{
    UnderWaitLock([this] {
        if (!m_runGivenSinceFailure) {
            m_command = NoCommand;
        }
        m_runGivenSinceFailure = false;
    });
}

int32_t IS_StateMachineBase::EndCommandUnlessChanged(int32_t command)
{
    UnderWaitLock([this, command] {
        if (m_command == command) {
            m_command = NoCommand;
            m_state = Idle;
        }
    });
    return 0;
}

int32_t IS_StateMachineBase::EndKeepingRun(int32_t ownCommand)
{
    UnderWaitLock([this, ownCommand] {
        // A stop given after the run ends it here: the idle step would
        // forget the request and start the run.
        if (m_command == ownCommand || (m_stopRequested && IsAcquisitionCommand())) {
            m_command = NoCommand;
        }
        m_state = Idle;
    });
    return 0;
}

int32_t IS_StateMachineBase::EndCalibrationKeepingRun()
{
    return EndKeepingRun(Calibration);
}

bool IS_StateMachineBase::BlinkEnds() const
{
    return m_stopRequested || m_command != Finder;
}

int32_t IS_StateMachineBase::EndBlinkKeepingRun()
{
    m_instrument.SetLEDColor(0);
    UnderWaitLock([this] {
        // The finder ends with the stop still in force. A finder given since
        // the step saw the stop (or the run) withdrew the stop and was told
        // "Blinking": it is the later request, and the idle step blinks
        // again. A stop given after a run ends the run here: the idle step
        // would forget the request and start the run.
        if (m_stopRequested && (m_command == Finder || IsAcquisitionCommand())) {
            m_command = NoCommand;
        }
        m_state = Idle;
    });
    return 0;
}

bool IS_StateMachineBase::TakeStopRequest()
{
    return UnderWaitLock([this] {
        if (!m_stopRequested) {
            return false;
        }
        m_command = NoCommand;
        return true;
    });
}

int32_t IS_StateMachineBase::EnterDataReady()
{
    return Move([this] {
        if (m_state == AcquisitionComplete) {
            m_state = DataReady;
        }
    });
}

int32_t IS_StateMachineBase::EnterNextAcquisition()
{
    return Move([this] {
        if (m_state == ReadingTemperature) {
            m_state = StartingAcquisition;
        }
    });
}

bool IS_StateMachineBase::ReadoutOutdated()
{
    if (!m_instrument.ConfigurationChanged(m_settingsCounter) && m_readoutFlag) {
        return false;
    }
    // The change now counts as seen: until a preparation for it ends, the
    // read-out stands outdated, or a copy of the settings (or a preparation)
    // that runs out of memory would leave the next run on the layout of the
    // settings before.
    m_readoutFlag = false;
    m_instrument.SettingsAsProperty(m_configuration);
    return true;
}

bool IS_StateMachineBase::PoolStoppedUnderRun()
{
    const auto pool = FindPool();
    // A stop under way (a reader still holds a block) ends by itself; one
    // that gave up leaves the pool disabled for good, its blocks filled.
    if (!pool || !pool->IsStoppedUnheld()) {
        return false;
    }
    m_readoutFlag = false;
    return true;
}

int32_t IS_StateMachineBase::StartIdleStep()
{
    m_stopRequested = false;
    ClearError();
    return ReadAcquisitionStatus();
}

int32_t IS_StateMachineBase::BlockToWrite(IS_WaveformProducerConsumerBase* pool, int32_t& block)
{
    block = -1;
    if (pool == nullptr) {
        return IS_Status::NullPointer;
    }
    try {
        block = pool->AcquireForWrite();
    } catch (const Z_Exception&) {
        return static_cast<int32_t>(IS_Status::AllBlocksBusy);
    }
    return 0;
}

void IS_StateMachineBase::ClearError()
{
    const std::lock_guard lock(m_errorMutex);
    m_errorState = Idle;
    m_errorStatus = 0;
    m_errorText.clear();
}

QString IS_StateMachineBase::NotImplemented()
{
    return QStringLiteral("Not implemented");
}

void IS_StateMachineBase::StartOrThrow(const char* message, const char* file, int line)
{
    const int32_t status = Start();
    if (status != 0) {
        throw Z_FatalException(message, static_cast<uint32_t>(status), file, line);
    }
}
