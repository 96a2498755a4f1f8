#pragma once

#include "IS_StateMachineSingleShotBase.h"

// The single-shot machine of a digitizer on the driver library. For now it
// does the default machine's work (calibration, temperature) and answers
// "Not implemented" to runs and the finder.
class IS_StateMachineMvD1SingleShot : public IS_StateMachineSingleShotBase
{
public:
    // Starts the worker; throws Z_FatalException "SingleShot State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvD1SingleShot(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvD1SingleShot() override;

    QString Run(int32_t mode) override;
    QString InstrumentFinder(int32_t count) override;
    int32_t Step() override;
};
