#include "IS_StateMachineDefault.h"

namespace {
constexpr int StartFailureLine = 38;
}

IS_StateMachineDefault::IS_StateMachineDefault(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument)
{
    StartOrThrow("Instrument State Machine start failed", "MorvaneIS4_/IS_StateMachineDefault",
                 StartFailureLine);
}

IS_StateMachineDefault::~IS_StateMachineDefault()
{
    StopThread();
}

bool IS_StateMachineDefault::IsBusy() const
{
    return m_command == Calibration;
}

bool IS_StateMachineDefault::IsLocked() const
{
    return false;
}

QString IS_StateMachineDefault::Run(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineDefault::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

int32_t IS_StateMachineDefault::Step()
{
    return DefaultStep();
}
