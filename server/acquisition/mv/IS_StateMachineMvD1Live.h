#pragma once

#include "IS_StateMachineBase.h"

// The live machine of a digitizer on the driver library: single, normal and
// auto runs, read mode, the finder blink and the auto-setup. For now it does
// the default machine's work (calibration, temperature) and answers "Not
// implemented" to runs, the finder and the auto-setup.
class IS_StateMachineMvD1Live : public IS_StateMachineBase
{
public:
    // Starts the worker; throws Z_FatalException "Instrument State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvD1Live(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvD1Live() override;

    bool IsBusy() const override;
    QString Run(int32_t mode) override;
    QString InstrumentFinder(int32_t count) override;
    QString AutoSetup(int32_t mode, int32_t channel);
    int32_t Step() override;
};
