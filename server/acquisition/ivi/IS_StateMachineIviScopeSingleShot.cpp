#include "IS_StateMachineIviScopeSingleShot.h"

#include "IS_StateMachineIviScopeLive.h"
#include "IS_Status.h"

IS_StateMachineIviScopeSingleShot::IS_StateMachineIviScopeSingleShot(IS_InstrumentBase& instrument)
    : IS_StateMachineSingleShotBase(instrument)
{
    StartOrThrow("SingleShot State Machine start failed", __FILE__, __LINE__);
}

IS_StateMachineIviScopeSingleShot::~IS_StateMachineIviScopeSingleShot()
{
    StopThread();
}

QString IS_StateMachineIviScopeSingleShot::Run(int32_t)
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

QString IS_StateMachineIviScopeSingleShot::Unlock()
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

QString IS_StateMachineIviScopeSingleShot::Calibrate(bool)
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

QString IS_StateMachineIviScopeSingleShot::InstrumentFinder(int32_t)
{
    return IS_StateMachineIviScopeLive::NotImplemented();
}

int32_t IS_StateMachineIviScopeSingleShot::AcquireLocked()
{
    return IS_Status::NotSupported;
}

int32_t IS_StateMachineIviScopeSingleShot::CheckDiskSpace()
{
    return IS_Status::NotSupported;
}

int32_t IS_StateMachineIviScopeSingleShot::WaitForEndOfAcquisition()
{
    return IS_Status::NotSupported;
}

int32_t IS_StateMachineIviScopeSingleShot::ReadBlock()
{
    return IS_Status::NotSupported;
}

int32_t IS_StateMachineIviScopeSingleShot::SaveAcquisition(bool)
{
    return IS_Status::NotSupported;
}

int32_t IS_StateMachineIviScopeSingleShot::Recover()
{
    return IS_Status::NotSupported;
}

int32_t IS_StateMachineIviScopeSingleShot::StopAcquisition()
{
    return IS_Status::NotSupported;
}
