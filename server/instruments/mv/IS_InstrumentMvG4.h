#pragma once

#include "IS_InstrumentMvBase.h"

class IS_StateMachineDefault;

// A second-generation waveform generator of the driver library: only the
// default state machine (calibration and temperature), active from
// construction on; run and unlock are not supported.
class IS_InstrumentMvG4 : public IS_InstrumentMvBase
{
public:
    explicit IS_InstrumentMvG4(std::unique_ptr<IS_IdentityBase> identity);
    ~IS_InstrumentMvG4() override;

    void StopMachineThreads() override;
    // Kind 2 (the default machine) always goes to the switch; any other
    // needs no change.
    QString ActivateStateMachine(int32_t kind) override;
    // The plain text "Not supported".
    QString Run(int32_t mode) override;
    QString Unlock() override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;

private:
    std::unique_ptr<IS_StateMachineDefault> m_defaultMachine;
};
