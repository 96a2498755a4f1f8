#pragma once

#include "IS_StateMachineBase.h"

#include <atomic>
#include <cstdint>

class IS_GftApiMapper;

// The generation loop of a delay generator: "Single Mode", "Normal Mode"
// and "Auto Mode" set the trigger mode and source, start the device and
// poll its trigger status until every active output fired; single mode
// then stops, the others re-arm until told to stop. A settings change
// while generating restarts the generation with the new values.
class IS_StateMachineDDGenLive : public IS_StateMachineBase
{
public:
    // Throws Z_FatalException when the thread does not start.
    explicit IS_StateMachineDDGenLive(IS_InstrumentBase& instrument);
    ~IS_StateMachineDDGenLive() override;

    bool IsBusy() const override { return false; }
    QString Run(int32_t mode) override;
    // Restarts the generation when it runs or starts.
    void SettingsChanged() override;
    int32_t Step() override;
    void HandleError(int32_t status) override;

    // Bit i: output i + 1 is active in the current generation.
    uint16_t ActiveMask() const { return m_mask; }

    // From idle, for the generation the idle step read as the command;
    // nothing when a stop cleared it since (a temperature reading may have
    // been taken after the stop).
    virtual int32_t EnterStartingGeneration();

private:
    int32_t IdleStep();
    int32_t ReadingTemperatureStep();
    int32_t ErrorStep();
    int32_t RunningStep();
    int32_t StartingStep();
    int32_t StopGeneration();
    // The device's stop, reported.
    int32_t StopDevice();
    // True once the instrument made the single-shot machine active: an
    // Unlock does so without waiting for this machine, and the device is
    // then the shot's, which an unlock stops and a shot arms.
    bool IsLeft() const;
    // The device's stop under the instrument mutex, none once left.
    int32_t StopDeviceUnlessLeft();
    // A generation left so: idle, the device untouched.
    int32_t EndLeftGeneration();
    // Serves a stop asked for while a step started, re-armed or restarted
    // the device, before the step starts it again: true when it was served
    // (idle, or the device stop's failure in `status`), false when none is
    // pending or a run given since withdrew it.
    bool ServeStopGivenMeanwhile(int32_t& status);
    // Moves to the state when the machine is in one of the sources.
    int32_t MoveFrom(int32_t source, int32_t target);

    IS_GftApiMapper* m_api;
    std::atomic<uint16_t> m_mask{0};
};
