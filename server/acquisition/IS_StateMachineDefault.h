#pragma once

#include "IS_StateMachineBase.h"

// The smallest state machine: calibration and temperature only. The
// generator and time-to-digital instruments make it at construction.
class IS_StateMachineDefault : public IS_StateMachineBase
{
public:
    // Starts the worker; throws Z_FatalException "Instrument State Machine
    // start failed" with the code when it does not start.
    explicit IS_StateMachineDefault(IS_InstrumentBase& instrument);
    ~IS_StateMachineDefault() override;

    bool IsBusy() const override;
    bool IsLocked() const override;
    QString Run(int32_t mode) override;
    QString InstrumentFinder(int32_t count) override;
    int32_t Step() override;
};
