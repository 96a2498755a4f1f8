#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IS_InstrumentBase;
class IS_InstrumentStorageConfiguration;
class MV_StatusEmitter;
class QDir;

// The auto-store: the master consumer of the pools of the instruments of a
// run. Its worker takes their filled blocks in order, writes them to HDF5
// files in "temp" under each instrument's destination and gives them back;
// a complete run renames "temp" after the experiment and the run's start.
//
// Hand-off: Activate stores the instruments and the pending activation and
// wakes the worker under the wait mutex; the worker tests for a pending
// activation under the same mutex before it waits, so no wake is lost. The
// configurations are changed by the worker and read by StateProperty, both
// under the wait mutex; the flags and counts both threads touch are atomic.
// An error ends the run where it stands and then completes it, so no
// instrument stays auto-stored and no file stays open.
class IS_StorageStateMachine : public QThread
{
public:
    enum State : int32_t
    {
        Stopped = 0,
        Idle = 1,
        StartingStorage = 2,
        WaitAcquisition = 3,
        WriteAcquisition = 4,
        PrepareNext = 5,
        StorageComplete = 6
    };

    // The process's machine, made and started on first use; throws
    // Z_FatalException when its worker does not start.
    static IS_StorageStateMachine* instance();
    // Enters the process's machine in the server core's auto-store table.
    static void RegisterWithServer();

    // Reads the options and starts the worker; throws Z_FatalException
    // "Instrument State Machine start failed" when it does not run.
    IS_StorageStateMachine();
    ~IS_StorageStateMachine() override;
    IS_StorageStateMachine(const IS_StorageStateMachine&) = delete;
    IS_StorageStateMachine& operator=(const IS_StorageStateMachine&) = delete;

    QString Activate(const QList<IS_InstrumentBase*>& instruments);
    // Ends the run; an activation the worker has not taken yet is dropped.
    QString Deactivate();
    // Ends the run and the activation waiting for the worker, and returns
    // once the worker rests: the instruments of the run may go then.
    void LeaveAndWait();
    QString SetParameters(int32_t count, int32_t mode);
    // The instruments of the run, or of the activation waiting for the
    // worker; empty once a run has ended.
    QList<IS_InstrumentBase*> HeldInstruments();
    QString StateProperty();
    static QString StorageStateName(int32_t state);
    // The acquisitions an instrument counted since its count read
    // startCount. The count goes on from the bottom past the top of its 32
    // bits, so the step is taken modulo 2^32.
    static int64_t AcquisitionsSince(int32_t startCount, int32_t count);

    int32_t StateValue() const { return m_state; }
    // Waits until the worker rests idle with no activation pending; false
    // when it did not within the time.
    bool WaitForIdle(unsigned long milliseconds);
    // The last error's status and text (0 and empty without one).
    int32_t LastErrorStatus() const;
    QString LastErrorText() const;

protected:
    void run() override;

private:
    int32_t Step();
    int32_t StartRun();
    int32_t WaitForAcquisition(bool& ready);
    // written is false when the wait for the block ended without one.
    int32_t WriteBlock(bool& written);
    int32_t WriteChannel(IS_InstrumentStorageConfiguration& configuration, int32_t block, int32_t index);
    // 0 when every channel of the block holds the same acquisition and fits
    // the headers of the open file (none for a new file); a storage failure
    // when one was taken with other settings.
    int32_t CheckBlockFitsFile(const IS_InstrumentStorageConfiguration& configuration, int32_t block);
    int32_t PrepareNextAcquisition();
    // endedByError: the error that ended the run was recorded and reported
    // already, and stays the run's error.
    int32_t CompleteRun(bool endedByError);
    // A step's failure told and its run completed, however far memory
    // lasts.
    void EndFailedRun(int32_t status);
    // The last of a run's end, which needs no memory: its "temp" folders
    // let go, its configurations and instruments dropped, the store idle.
    void EndRun();
    int32_t StartThread();
    void StopThread();
    // Ends the instrument's storing and its file: 0, or the storage's status
    // when the file's close did not reach the disk.
    int32_t FinishConfiguration(IS_InstrumentStorageConfiguration& configuration);
    // Closes the instrument's file: 0, or the storage's status (its text
    // kept for the error) when the close did not reach the disk.
    int32_t FinishFile(IS_InstrumentStorageConfiguration& configuration);
    // "nbBufferBlocks" for the mode: 3 in mode 1, the count in mode 2.
    void SetBufferBlocks(IS_InstrumentBase& instrument) const;
    static int32_t BufferBlocks(int32_t count, int32_t mode);
    void RemoveConfigurations();
    // Takes the destination's "temp" for this run, once per folder: another
    // server's run storing there holds it, and this one would mix its files
    // with that run's or set them aside. Files a run that did not end left
    // there move aside first. The text of the failure, else empty.
    QString TakeTempFolder(QDir& destination);
    void ReleaseTempFolders();
    // Under the wait mutex: forgets an activation the worker has not taken.
    void DropPendingActivationLocked();
    IS_InstrumentStorageConfiguration* Current() const;
    // A run-start failure: the instruments taken into the run leave the
    // store again, configurations removed, an error entry.
    int32_t StartFailure(IS_InstrumentBase& instrument, const QString& message, int32_t status);
    void StorageFailure(const QString& text);
    void HandleError(int32_t status);
    void RecordError(int32_t status, const QString& message);
    // The text of an error entry: the message, the status and the state.
    static QString ErrorText(int32_t status, const QString& message, int32_t state);
    void ReportLastError();
    // An error entry for the current instrument's file lost at its close
    // (the storage's text), which leaves the run's recorded error as it is.
    void ReportLostFile(int32_t status);
    QString FormatMessage(const QString& text, const QString& context) const;
    QString Header(const QString& name, const QString& serial) const;

    std::atomic<bool> m_exitRequested{false};
    std::atomic<bool> m_runFinished{true};
    std::atomic<bool> m_leaveRequested{false};
    std::atomic<bool> m_allStored{false};
    std::atomic<int32_t> m_state{Stopped};
    QString m_runStamp;
    std::atomic<int32_t> m_storageMode{1};
    std::atomic<bool> m_readyToStore{true};
    std::atomic<int32_t> m_acquisitionCount{1};
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeUp;
    bool m_activationPending = false;
    std::vector<std::unique_ptr<IS_InstrumentStorageConfiguration>> m_configurations;
    int32_t m_position = -1;
    const int32_t m_enableSleep;
    const int32_t m_sleepValue;
    QList<IS_InstrumentBase*> m_instruments;
    mutable std::mutex m_errorMutex;
    int32_t m_errorState = 7;
    int32_t m_errorStatus = 0;
    QString m_errorText;
    // A storage failure's own message, taken by HandleError.
    QString m_failureText;
    std::unique_ptr<MV_StatusEmitter> m_emitter;
    // A "temp" folder of the run: its locked descriptor and its path.
    struct HeldTempFolder
    {
        int descriptor = -1;
        QByteArray path;
    };
    // The "temp" folders of the run, by folder.
    QHash<QString, HeldTempFolder> m_heldTempFolders;
};
