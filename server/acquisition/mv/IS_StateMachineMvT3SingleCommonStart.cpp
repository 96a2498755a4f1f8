#include "IS_StateMachineMvT3SingleCommonStart.h"

IS_StateMachineMvT3SingleCommonStart::IS_StateMachineMvT3SingleCommonStart(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument)
{
    m_dataType = 3;
    m_sampleSize = 8;
    StartOrThrow("Instrument State Machine start failed", "MorvaneIS4_/IS_StateMachineMvT3SingleCommonStart",
                 __LINE__);
}

IS_StateMachineMvT3SingleCommonStart::~IS_StateMachineMvT3SingleCommonStart()
{
    StopThread();
}

bool IS_StateMachineMvT3SingleCommonStart::IsBusy() const
{
    return m_command == Calibration;
}
QString IS_StateMachineMvT3SingleCommonStart::Run(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineMvT3SingleCommonStart::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

int32_t IS_StateMachineMvT3SingleCommonStart::Step()
{
    return DefaultStep();
}
