#pragma once

#include "IS_StateMachineBase.h"

// The live machine of a time-to-digital converter on the driver library in
// its common-start mode, 64-bit real values. For now it does the default
// machine's work (calibration, temperature) and answers "Not implemented"
// to runs and the finder.
class IS_StateMachineMvT3SingleCommonStart : public IS_StateMachineBase
{
public:
    // Starts the worker; throws Z_FatalException "Instrument State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvT3SingleCommonStart(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvT3SingleCommonStart() override;

    bool IsBusy() const override;
    QString Run(int32_t mode) override;
    QString InstrumentFinder(int32_t count) override;
    int32_t Step() override;
};
