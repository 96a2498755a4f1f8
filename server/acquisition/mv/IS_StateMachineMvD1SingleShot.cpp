#include "IS_StateMachineMvD1SingleShot.h"

IS_StateMachineMvD1SingleShot::IS_StateMachineMvD1SingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument)
{
    StartOrThrow("SingleShot State Machine start failed", "MorvaneIS4_/IS_StateMachineMvD1SingleShot",
                 __LINE__);
}

IS_StateMachineMvD1SingleShot::~IS_StateMachineMvD1SingleShot()
{
    StopThread();
}

QString IS_StateMachineMvD1SingleShot::Run(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineMvD1SingleShot::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

int32_t IS_StateMachineMvD1SingleShot::Step()
{
    return DefaultStep();
}
