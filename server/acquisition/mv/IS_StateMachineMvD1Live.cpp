#include "IS_StateMachineMvD1Live.h"

IS_StateMachineMvD1Live::IS_StateMachineMvD1Live(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument)
{
    StartOrThrow("Instrument State Machine start failed", "MorvaneIS4_/IS_StateMachineMvD1Live", __LINE__);
}

IS_StateMachineMvD1Live::~IS_StateMachineMvD1Live()
{
    StopThread();
}

bool IS_StateMachineMvD1Live::IsBusy() const
{
    return m_command == Calibration || m_command == AutoSetupCommand;
}
QString IS_StateMachineMvD1Live::Run(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineMvD1Live::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineMvD1Live::AutoSetup(int32_t, int32_t)
{
    return NotImplemented();
}

int32_t IS_StateMachineMvD1Live::Step()
{
    return DefaultStep();
}
