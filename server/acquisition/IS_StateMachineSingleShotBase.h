#pragma once

#include "IS_StateMachineBase.h"
#include "MvVisaTypes.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <mutex>

class IS_DataArray;
class MVP_FileStorageHDF5;
class Z_Property;

// The one lock of the single-shot data files of every single-shot machine
// of the process (creating, writing, comparing, closing), taken before any
// instrument's mutex. Not recursive; made on first use, never destroyed.
std::mutex& IS_SingleShotFileMutex();

// The base of the single-shot machines of every family (digitizer,
// time-to-digital converter, scope, delay generator): one locked
// acquisition that must not be lost. Before the shot the instrument is
// checked (fresh calibration, armed and locked), its configuration and
// recovery information are written into the run directory and read back;
// the data go into two HDF5 files, one in the run directory and one in the
// temporary directory (TEMP, else TMP, else the current directory), which
// are compared byte for byte at the end. A shot interrupted by a restart is
// read again from the recovery information (read mode). The base steps the
// sequence; the families give its driver work (arming, waiting, reading,
// saving, recovering, stopping) and their part of the recovery
// information.
class IS_StateMachineSingleShotBase : public IS_StateMachineBase
{
public:
    // The free bytes a shot must leave in each of its directories.
    static constexpr int64_t MinimumFreeBytes = 10000000;

    ~IS_StateMachineSingleShotBase() override;

    bool IsBusy() const override;
    bool IsAcquisitionRunning() const override;
    bool IsProtected() const override;
    void SetRunDirectory(const QString& path) override;
    // Mode 4 reads (recovers), mode 5 takes a single shot, in any state but
    // stopped.
    QString Run(int32_t mode) override;
    // Always refused: the finder would disturb a shot.
    QString InstrumentFinder(int32_t count) override;
    // From idle only.
    QString Unlock() override;
    int32_t SetIdle() override;
    // Also cancels a run kept for the end of an unlock, calibration or
    // temperature reading not yet begun.
    QString RequestStop() override;
    // A new shot runs 1, 8, 9, 10, 11, 5, 12, 13, 14, 15 and back to idle; a
    // recovery 1, 16, 5, 12 and on; an acquisition the hardware ended by
    // its time-out waits in 7 for Continue or a stop.
    int32_t Step() override;
    void ReleaseCurrentBlock() override;
    // The single-shot table, else the base table.
    void HandleError(int32_t status) override;

    // The families' values of the recovery information: added before it
    // is written (a status other than 0 when the family cannot read them),
    // read back (0x800A2905 when missing) when it is loaded.
    virtual int32_t WriteRecoveryExtras(Z_Property& property);
    virtual int32_t ReadRecoveryExtras(const Z_Property& property);

    // From idle, for the read or the shot the idle step read as the command;
    // nothing when the command changed since (a stop, a calibration).
    virtual int32_t EnterReadyForRecovery();
    virtual int32_t EnterCheckInstrument();
    int32_t EnterPreparingAcquisition();
    int32_t EnterCheckingArm();
    int32_t EnterAcquisitionRunning();
    int32_t EnterAcquisitionComplete();
    int32_t EnterAcquisitionSaved();
    int32_t EnterForceSecondReading();
    int32_t EnterSavedToDestination();
    int32_t EnterCheckFilesSaved();
    int32_t CheckArmed() const;

    // Not yet locked, and a fresh calibration.
    virtual int32_t CheckFreshCalibration();
    int32_t SaveConfiguration();
    // Takes the file mutex.
    int32_t CreateDataFiles();
    void CloseDataFiles();
    int32_t SaveRecoveryInfo();
    int32_t LoadRecoveryInfo();
    // The waveforms of the current block of every flagged channel into the
    // local or the destination file, which is closed once written; the
    // block is published. Takes the file mutex.
    int32_t SaveWaveforms(bool local);
    // Both data files reopened and compared byte for byte. Takes the file
    // mutex.
    int32_t CompareFiles();

    QString RunDirectory() const;
    const QString& TemporaryDirectory() const { return m_temporaryDirectory; }
    QString DestinationPath() const;
    QString LocalPath() const;
    // The single-shot table's message of a status; empty for a status
    // outside it.
    QString SingleShotMessage(int32_t status) const;

protected:
    using WaitCall = ViStatus (*)(ViSession, ViInt32);
    using DoneCall = ViStatus (*)(ViSession, ViBoolean*);
    using StopCall = ViStatus (*)(ViSession);
    using StateCall = ViStatus (*)(ViSession, ViInt32*, ViBoolean*, ViInt32*);

    explicit IS_StateMachineSingleShotBase(IS_InstrumentBase& instrument);

    // From the end of the acquisition to the comparison of its files: a
    // worker that ended in between would leave the shot's files half
    // written under the names of the shot.
    bool FinishesBeforeExit() const override;

    // The family's work in the sequence. CheckChannels (state 8) passes by
    // default; IncompleteStep (state 7) does nothing by default.
    virtual int32_t CheckChannels();
    virtual int32_t AcquireLocked() = 0;
    virtual int32_t CheckDiskSpace() = 0;
    virtual int32_t WaitForEndOfAcquisition() = 0;
    virtual int32_t ReadBlock() = 0;
    virtual int32_t SaveAcquisition(bool local) = 0;
    virtual int32_t Recover() = 0;
    virtual int32_t StopAcquisition() = 0;
    virtual int32_t IncompleteStep();

    // One wait for the end of the acquisition by the driver's interrupt
    // wait or its poll: a lost instrument ends the run, a wait's time-out
    // waits again; the hardware time-out warning marks the acquisition
    // done and incomplete where the family knows it.
    int32_t WaitForEnd(WaitCall wait, DoneCall done, const QString& waitText, const QString& doneText,
                       bool knowsHardwareTimeout);
    // The arm state and the lock from the driver; a simulated module counts
    // as armed (the simulation has no arm state of its own).
    int32_t ReadArmState(StateCall state, const QString& text);
    // The files closed, the command ended, the acquisition stopped ("already
    // stopped" is no error); idle when it stopped. A run given while the
    // device stops is served from idle, unless a stop followed it.
    int32_t StopWith(StopCall stop, const QString& text);
    // Before the device's stop: the command and the stop request that led
    // here ended, so that requests given during the stop are the ones the
    // move to idle judges.
    void TakeCommandForStop();
    // Idle after a failed shot whose device needs no stop, the files closed:
    // a run given since the failure is kept for the idle step, unless a stop
    // followed it.
    int32_t EndFailedShot();
    // After it: idle when it stopped (status 0), with a run given since kept
    // unless a stop followed it.
    void EndDeviceStop(int32_t status);
    int32_t EnterAcquisitionIncomplete();
    // Idle after a temperature reading. A shot or a read asked for while the
    // temperature was read (answered as taken) is kept for the idle step,
    // unless a stop was asked for after it.
    int32_t EndTemperatureReading();
    // The same after a calibration, and after an unlock.
    int32_t EndCalibration();
    int32_t EndUnlocking();
    int32_t EndOwnCommand(int32_t command);
    // Under the file mutex: both files created on the paths of the
    // instrument's generated name. When either is not open both are
    // deleted and the status is 0x800A2911 (the destination, when
    // namingTheFile) or 0x800A2918.
    int32_t CreateDataFilesHeld(bool namingTheFile);
    void CloseDataFilesHeld();
    bool HasDataFiles() const;
    // The file of the step; null when none is open.
    MVP_FileStorageHDF5* DataFile(bool local) const;
    // Under the file mutex: the file written, closed and forgotten.
    void ForgetDataFile(bool local);
    // Asks the server for the free space left in both directories after
    // reserving the bytes: 0x800A2917 when below the minimum.
    int32_t CheckDiskSpaceFor(uint64_t bytes);
    // The channel's array whose current block SaveWaveforms writes; none
    // by default.
    virtual const IS_DataArray* ChannelArray(int32_t channel) const;

    std::atomic<bool> m_acquisitionRunning{false};
    std::atomic<int32_t> m_acquisitionStatus{1};

    // State 1: the status read, then the command's first state.
    int32_t IdleStep();

private:
    // Under the wait lock, in the error step: whether a run given since the
    // failure stands (no stop followed it); it is taken either way.
    bool TakeRunGivenSinceFailureLocked();
    int32_t CheckingArmStep();
    int32_t RunningStep();
    // State 17: the block released, the files closed, the error reported; a
    // lost instrument ends in state 6 (the error reported twice), else the
    // acquisition is stopped (the error reported twice when that fails).
    int32_t ErrorStep();
    int32_t MoveFrom(std::initializer_list<int32_t> sources, int32_t target);
    // From idle to the target while the command is still the one given; a
    // recovery takes the shot's folder there.
    int32_t MoveFromIdleFor(int32_t command, int32_t target);
    // The folder of the shot's configuration, recovery and data files.
    QString ShotDirectory() const;
    // Under the wait lock, as a preparation or recovery begins.
    void TakeShotDirectoryLocked();
    QString DataFilePath(const QString& directory) const;
    bool RecoveryFileHolds(const QString& path, const QString& startTime) const;
    int32_t WriteWaveforms(MVP_FileStorageHDF5& file, const QString& serial);

    const QString m_temporaryDirectory;
    // Guarded by the wait mutex: the worker stops the device for a command
    // it ended (TakeCommandForStop to EndDeviceStop).
    bool m_stoppingDevice = false;
    // Guarded by the wait mutex: a run given in idle while an unlock,
    // calibration or temperature reading taken there had not begun; the
    // command that command's end leaves unless a stop came after it.
    std::atomic<int32_t> m_runAfterOwnCommand{NoCommand};
    // Written by the server thread before a run, read by the worker; taken
    // inside the wait lock.
    mutable std::mutex m_runDirectoryMutex;
    QString m_runDirectory;
    // The run directory as the shot being prepared began, and as set since
    // while none is prepared.
    QString m_shotDirectory;
    // Guarded by the file mutex.
    std::unique_ptr<MVP_FileStorageHDF5> m_destinationFile;
    std::unique_ptr<MVP_FileStorageHDF5> m_localFile;
    QString m_destinationPath;
    QString m_localPath;
};
