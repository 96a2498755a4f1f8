#include "IS_StateMachineMvT3SingleShot.h"

IS_StateMachineMvT3SingleShot::IS_StateMachineMvT3SingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument)
{
    m_dataType = 3;
    m_sampleSize = 8;
    StartOrThrow("SingleShot State Machine start failed", "MorvaneIS4_/IS_StateMachineMvT3SingleShot",
                 __LINE__);
}

IS_StateMachineMvT3SingleShot::~IS_StateMachineMvT3SingleShot()
{
    StopThread();
}

QString IS_StateMachineMvT3SingleShot::Run(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineMvT3SingleShot::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

int32_t IS_StateMachineMvT3SingleShot::Step()
{
    return DefaultStep();
}
