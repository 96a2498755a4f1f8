#pragma once

#include "IS_D1Readout.h"
#include "IS_StateMachineBase.h"
#include "IS_Stopwatch.h"

#include <atomic>

// The live machine of a digitizer on the driver library: single, normal and
// auto runs (a trigger forced in auto mode when none comes), each
// acquisition read into the channel waveform arrays and published through
// the instrument's pool; read mode, the finder blink, calibration,
// temperature and the auto-setup.
class IS_StateMachineMvD1Live : public IS_StateMachineBase
{
public:
    // Seconds without a trigger after which auto mode forces one.
    static constexpr double ForcedTriggerSeconds = 0.25;
    // An auto-setup waits this often this long for the machine to stop.
    static constexpr int32_t AutoSetupWaits = 3;
    static constexpr unsigned long AutoSetupWaitMs = 250;
    // However long the options make them: the auto-setup waits in the
    // caller's thread, the server's own for a client, which options of weeks
    // would hold for good.
    static constexpr double LongestAutoSetupWaitSeconds = 2000.0;

    // Starts the worker; throws Z_FatalException "Instrument State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvD1Live(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvD1Live() override;

    bool IsBusy() const override;
    QString Run(int32_t mode) override;
    QString Unlock() override;
    void SettingsChanged() override;
    int32_t EnterCalibrating() override;
    int32_t EnterStartingAcquisition() override;
    int32_t Step() override;
    int32_t ReadAcquisitionStatus() override;
    // The driver library's message of the status, else the machine's own
    // table.
    void HandleError(int32_t status) override;
    // The error handling every machine on the driver library shares: true
    // when the status was taken (0, an instrument not on the driver
    // library, or recorded with the driver's message); false when the
    // driver does not know it and the machine's own table must.
    static bool HandleDriverError(IS_StateMachineBase& machine, IS_InstrumentBase& instrument,
                                  int32_t status);
    // Stops a run, then auto-sets the channel (0: all) up from idle and goes
    // on in auto mode.
    QString AutoSetup(int32_t mode, int32_t channel);

private:
    int32_t IdleStep();
    int32_t ReadingTemperatureStep();
    int32_t AcquisitionCompleteStep();
    int32_t ErrorStep();
    int32_t Acquire();
    int32_t EnterAcquisitionStarted();
    int32_t WaitForEndOfAcquisition();
    void EndOfAcquisition();
    void ForceTriggerWhenDue();
    int32_t StopAcquisition();
    int32_t AbortAcquisition();
    // The driver's stop; none once an Unlock left this machine and a shot
    // holds the digitizer locked.
    int32_t StopDevice();
    // True when an Unlock made another machine the active one and a shot
    // armed since holds the digitizer locked. The caller holds the
    // instrument mutex, which the shot arms under.
    bool LeftToAShot() const;
    // keepStop: a stop given after the auto-setup was accepted ends it.
    int32_t EnterAutoSetup(bool keepStop);
    int32_t AutoSetupStep();
    int32_t EndAutoSetup();

    IS_D1Readout m_readout;
    bool m_forcedTrigger = false;
    std::atomic<int32_t> m_autoSetupMode{0};
    std::atomic<int32_t> m_autoSetupChannel{0};
    std::atomic<bool> m_autoSetupWasAuto{false};
    // The start, or the forced trigger, that auto mode counts from.
    IS_Stopwatch m_triggerWatch;
};
