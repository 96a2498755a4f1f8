#include "IS_StateMachineSingleShotBase.h"

IS_StateMachineSingleShotBase::IS_StateMachineSingleShotBase(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument)
{}

IS_StateMachineSingleShotBase::~IS_StateMachineSingleShotBase() = default;

bool IS_StateMachineSingleShotBase::IsBusy() const
{
    return m_command == Calibration || m_state == Calibrating;
}

bool IS_StateMachineSingleShotBase::IsAcquisitionRunning() const
{
    return m_acquisitionRunning;
}

bool IS_StateMachineSingleShotBase::IsProtected() const
{
    return IsAcquisitionRunning();
}

void IS_StateMachineSingleShotBase::SetRunDirectory(const QString& path)
{
    const std::lock_guard lock(m_runDirectoryMutex);
    m_runDirectory = path;
}

QString IS_StateMachineSingleShotBase::RunDirectory() const
{
    const std::lock_guard lock(m_runDirectoryMutex);
    return m_runDirectory;
}
