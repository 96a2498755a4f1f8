#pragma once

#include "Z_Property.h"
#include "Z_Timer.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IS_InstrumentBase;
class IS_MemoryManager;
class IS_WaveformProducerConsumerBase;

// The base of the acquisition state machines: one worker thread per
// machine performs an instrument's long operations while client requests
// only store a command and are answered at once. The worker moves the
// machine through its states by the families' Step until a step sets the
// command back to 0.
//
// Hand-off: a command operation checks the state, stores its parameter and
// the command and wakes the worker, all under the wait mutex; the worker
// sets its rest state and tests for a pending command under the same mutex
// before it waits, so a command given while the worker is between its last
// step and its wait is still served. The words both threads touch are
// atomic; the error record is guarded by a lock of its own and copied whole.
class IS_StateMachineBase : public QThread
{
public:
    // StateName's argument for the current state.
    static constexpr int32_t CurrentState = 27;

    enum State : int32_t
    {
        Stopped = 0,
        Idle = 1,
        UnlockInstrument = 2,
        Calibrating = 3,
        ReadingTemperature = 4,
        AcquisitionComplete = 5,
        HardwareFailure = 6,
        AcquisitionIncompleteAck = 7,
        CheckInstrument = 8,
        PreparingAcquisition = 9,
        CheckingArm = 10,
        AcquisitionRunning = 11,
        AcquisitionSaved = 12,
        ForceSecondReading = 13,
        SavedToDestination = 14,
        CheckFilesSaved = 15,
        ReadyForRecovery = 16,
        Error = 17,
        StartingAcquisition = 18,
        AcquisitionStarted = 19,
        DataReady = 20,
        Blinking = 21,
        InAutoSetup = 22,
        PreparingGeneration = 23,
        GenerationRunning = 24,
        GenerationComplete = 25,
        StartingGeneration = 26
    };

    enum Command : int32_t
    {
        NoCommand = 0,
        SingleMode = 1,
        NormalMode = 2,
        AutoMode = 3,
        Finder = 4,
        SingleShot = 5,
        ReadMode = 6,
        Calibration = 7,
        Temperature = 8,
        Unlocking = 9,
        AutoSetupCommand = 10
    };

    // Fills the fields from the instrument and the server options; does not
    // start the thread (the families' constructors call Start last).
    explicit IS_StateMachineBase(IS_InstrumentBase& instrument);
    // Does not stop the thread: the families' destructors call StopThread
    // first.
    ~IS_StateMachineBase() override;
    IS_StateMachineBase(const IS_StateMachineBase&) = delete;
    IS_StateMachineBase& operator=(const IS_StateMachineBase&) = delete;

    // True while the current command must not be interrupted.
    virtual bool IsBusy() const = 0;
    // True while the machine calibrates, or has taken a calibration in idle
    // that its worker has not begun yet: judged under the wait lock, so the
    // worker cannot step from the one into the other unseen.
    bool IsCalibrating();
    virtual bool IsLocked() const;
    virtual bool IsAcquisitionRunning() const;
    // True makes the server refuse changes to the instrument.
    virtual bool IsProtected() const;
    // The folder of a single-shot run, before the run.
    virtual void SetRunDirectory(const QString& path);
    virtual QString Run(int32_t mode) = 0;
    virtual QString UpdateTemperature();
    virtual QString Calibrate(bool fast);
    virtual QString InstrumentFinder(int32_t count);
    virtual QString Unlock();
    // A setting other than a software attribute changed its value.
    virtual void SettingsChanged();
    virtual int32_t SetIdle();
    // The name of a state ("idle", "calibrating" ...); CurrentState names
    // the current one.
    virtual QString StateName(int32_t state) const;
    // The name of the current command ("Stop", "Normal Mode" ...).
    virtual QString CommandName() const;
    // The name of a command.
    static QString CommandText(int32_t command);
    virtual int32_t StartThread();
    virtual int32_t Start();
    virtual int32_t EnterCalibrating();
    virtual int32_t EnterReadingTemperature();
    virtual int32_t EnterBlinking();
    virtual int32_t EnterUnlocking();
    virtual int32_t EnterStartingAcquisition();
    // Ends the worker; false at once when it does not run.
    virtual bool StopThread();
    virtual int32_t Fail(int32_t status);
    virtual int32_t EnterHardwareFailure();
    virtual int32_t ReadTemperature();
    virtual int32_t UnlockAcquisition();
    virtual int32_t CalibrationStep();
    virtual int32_t BlinkStep();
    virtual QString Terminate();
    virtual int32_t IsHardwareFailure();
    // One step of the current state.
    virtual int32_t Step() = 0;
    // True while the current state belongs to work that must end before
    // the worker does (an acquisition being read and saved): an exit asked
    // for then waits for it.
    virtual bool FinishesBeforeExit() const;
    virtual int32_t ReadAcquisitionStatus();
    virtual QString FormatMessage(const QString& text, const QString& context) const;
    virtual void ReleaseCurrentBlock();
    virtual int32_t ReportLastError();
    virtual void HandleError(int32_t status);
    // HandleError, keeping the status without its message when memory runs
    // out.
    void RecordError(int32_t status);
    // ReportLastError, whose collector line is lost when memory runs out:
    // the record stays, and the error step goes on to judge it.
    void TellLastError();
    // The message of a status in the machines' error table.
    static QString ErrorMessage(int32_t status);

    // The information reply "Stopped" once the machine was asked to stop.
    virtual QString RequestStop();
    virtual QString Continue();
    int32_t DataTypeFromAdcBits() const;
    // The text of the "ServerOnError" property of the last failure, whole;
    // empty without one.
    virtual QString ErrorProperty() const;
    void StatusText(int32_t status, const QString& message);
    // Adds a text to the end of the recorded error's text.
    void AppendStatusText(const QString& text);
    int32_t StopProducerConsumer();
    // The block of the pool to write: 0x000A2004 without a pool,
    // 0x800A2810 when every block is busy; block -1 with status 0 while the
    // pool is stopped.
    static int32_t BlockToWrite(IS_WaveformProducerConsumerBase* pool, int32_t& block);

    int32_t StateValue() const { return m_state; }
    int32_t CommandValue() const { return m_command; }
    // Waits until the worker rests in its wait for a command; false when
    // it did not within the time.
    bool WaitForRest(unsigned long milliseconds);

protected:
    // The worker loop.
    void run() override;
    // The worker's first read before its loop: ReadAcquisitionStatus.
    virtual int32_t ReadStartStatus();

    // The smallest family's work: calibration and temperature from idle.
    int32_t DefaultStep();
    // Run of the live machines: modes 1-3 run single, normal and auto
    // acquisitions, 4 the read mode; another mode keeps the command. Wakes
    // an idle worker; a running loop picks the new command up itself.
    QString LiveRun(int32_t mode);
    // Under the wait lock: gives a run's command, kept for the end of a
    // calibration, temperature reading or auto-setup taken in idle and not
    // yet begun; the run's name.
    QString GiveRunLocked(int32_t command);
    // Under the wait lock, as the idle step begins the command it took: a
    // run kept for it becomes the command, as one given while it runs.
    void TakeKeptRunLocked();
    // The live machines' answer to a stop request they saw: ends the
    // command, then stops the device (stopDevice answers its status) and
    // leaves the machine idle when that succeeds; unless a run given since
    // withdrew the request, which goes on (0, nothing stopped).
    template <typename StopDevice> int32_t StopOnRequest(StopDevice stopDevice)
    {
        if (!TakeStopRequest()) {
            return 0;
        }
        // The command ended with the request: a run given from now on is
        // served from idle, unless a stop given after that run (while the
        // device stopped) ends it there: the idle step clears the request.
        const int32_t status = stopDevice();
        if (status == 0) {
            EnterIdleAfterDeviceStop();
        }
        return status;
    }
    // The live machines' move to idle once the device stopped: a stop asked
    // for while it stopped (a restart for changed settings or a stopped
    // pool) ends an acquisition command there, as it does for a machine it
    // finds idle; the idle step would forget the request and start again.
    void EnterIdleAfterDeviceStop();
    // The same move, for a caller that holds the wait lock already.
    void IdleAfterDeviceStopLocked();
    // The live machines' end of a failed command, before its acquisition
    // stops: a run given since the failure (answered "Run mode changed")
    // stands, and is served once the acquisition stopped, unless a stop
    // came after it.
    void EndFailedCommand();
    // The live machines' end of a command that ends by itself (the single
    // mode, the read mode, a temperature reading): idle unless a run given
    // since the step read the command changed it; the next step then serves
    // that run.
    int32_t EndCommandUnlessChanged(int32_t command);
    // The live machines' end of a calibration: idle; a run given while it
    // ran (answered "Run mode changed") is kept for the idle step, unless a
    // stop was given after it.
    int32_t EndCalibrationKeepingRun();
    // True when the live machines' finder blink ends: at a stop request,
    // and at a run given while it blinks, which took the command over and
    // withdrew a stop given before it (the blink would go on for ever and
    // the run never start).
    bool BlinkEnds() const;
    // The end of the blink: the LED off, then idle as after a calibration,
    // keeping a run given meanwhile unless a stop came after it, and a
    // finder given while the LED went off.
    int32_t EndBlinkKeepingRun();
    // The live machines' transitions: a read acquisition (acq complete to
    // data ready) and the next one (reading temp to starting acq).
    int32_t EnterDataReady();
    int32_t EnterNextAcquisition();
    // Forgets the last error, as a machine does when it is idle again.
    void ClearError();
    // The start of the idle steps: the stop request and the last error
    // forgotten, then the acquisition status read; its status.
    int32_t StartIdleStep();
    // The live machines' test before a start: true when nothing is prepared
    // or the instrument's settings changed since the last preparation
    // (the counter follows them); the settings are then written into the
    // configuration property first.
    bool ReadoutOutdated();
    // True when the instrument's pool was stopped under a run (the pool
    // disabled, no block in use: a stop that freed every block, or one that
    // gave up while a reader held a block and left it filled): the read-out
    // is marked unprepared, so the next start prepares the pool the settings
    // ask for.
    bool PoolStoppedUnderRun();
    // The plain reply of an operation a machine does not offer yet.
    static QString NotImplemented();
    // The families' constructors end with it: Start, and a Z_FatalException
    // of the message with Start's code when it fails.
    void StartOrThrow(const char* message, const char* file, int line);
    // Runs the action under the wait mutex.
    template <typename Action> auto UnderWaitLock(Action action)
    {
        const std::lock_guard lock(m_wakeMutex);
        return action();
    }
    // Wakes the worker; called under the wait mutex.
    void Wake();
    // The one driver call of a calibration of that type.
    virtual int32_t CalibrateWithType(int32_t calType);

    // Instrument and surroundings.
    IS_InstrumentBase& m_instrument;
    const int32_t m_channelCount;
    IS_MemoryManager* m_memoryManager;
    // The name of the instrument's pool (its serial number), made once: the
    // error step that gives the block back finds the pool by it, and a name
    // built there could run out of memory and leave the block held for good.
    const QString m_poolName;

    // Words the server thread and the worker share.
    std::atomic<int32_t> m_command{NoCommand};
    std::atomic<int32_t> m_state{Stopped};
    std::vector<uint8_t> m_channelFlags;
    // The pool block the machine holds for writing, -1 when none. A block
    // it published or gave back is the readers' (a client's trace read, the
    // auto-store may hold it): the error step must not free it under them.
    std::atomic<int32_t> m_currentBlock{-1};
    std::atomic<bool> m_settingsChanged{false};
    std::atomic<bool> m_stopRequested{true};
    // Guarded by the wait mutex: a run given while a calibration,
    // temperature reading or auto-setup taken in idle had not begun.
    std::atomic<int32_t> m_runAfterIdleCommand{NoCommand};
    // Guarded by the wait mutex: a run was given since the last failure.
    std::atomic<bool> m_runGivenSinceFailure{false};
    std::atomic<bool> m_exitRequested{false};
    std::atomic<bool> m_temperatureRequested{false};
    // Whether the temperature reading under way follows an acquisition
    // (whose single mode is then done) or was asked for from idle (a single
    // mode given during it has acquired nothing yet). The worker's own.
    bool m_readingFollowsAcquisition = false;
    std::atomic<bool> m_hardwareTimeout{false};
    std::atomic<bool> m_acquisitionDone{false};
    std::atomic<bool> m_continueRequested{false};
    std::atomic<bool> m_fastCalibration{false};
    const int32_t m_calExFlags;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;
    const uint32_t m_driverHandle;
    std::atomic<bool> m_locked{false};
    const int32_t m_adcBits;
    int32_t m_sampleSize = 1;
    int32_t m_dataType = 0;
    bool m_readoutFlag = false;
    // The settings' change counter at the last preparation, and the
    // settings written then.
    int32_t m_settingsCounter = 0;
    Z_Property m_configuration;
    const int32_t m_enableIrq;
    const int32_t m_enableSleep;
    const int32_t m_sleepValue;
    const int32_t m_irqTimeout;
    std::atomic<int32_t> m_blinkCount{-1};
    int32_t m_blinkRemaining = -1;
    int32_t m_blinkPhase = 0;
    Z_Timer m_timer;
    // The seconds of the blink's spell counted in its steps, for a timer
    // that measures nothing.
    double m_blinkCounted = 0.0;

private:
    // Ends the command of a stop request still in force: false when a run
    // given since withdrew it.
    bool TakeStopRequest();
    // True for the commands a stop request ends: the acquisitions.
    bool IsAcquisitionCommand() const;
    // True while a run given now is kept for the command taken in idle.
    bool KeepsRunLocked() const;
    // Idle after a command of its own that a run may take over: the run is
    // kept unless a stop came after it.
    int32_t EndKeepingRun(int32_t ownCommand);
    // A state transition under the wait mutex; gives 0.
    template <typename Transition> int32_t Move(Transition transition);
    // The calibration types a fast calibration tries in turn.
    int32_t FastCalibration();
    int32_t ReportedCalibration(int32_t calType);
    void ReadCalibrationTemperatures();
    void ReadModuleTemperature(int32_t module, const char* name);
    std::shared_ptr<IS_WaveformProducerConsumerBase> FindPool() const;
    QString Refusal(int32_t status, const QString& message) const;

    // Signalled when the worker rests (waits for a command) or ends.
    std::condition_variable m_restReached;
    bool m_resting = false;

    // The last error, written whole by StatusText and copied whole by
    // ErrorProperty.
    mutable std::mutex m_errorMutex;
    int32_t m_errorState = Error;
    int32_t m_errorStatus = 0;
    QString m_errorText;
};
