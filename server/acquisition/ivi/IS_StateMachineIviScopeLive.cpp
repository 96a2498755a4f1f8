#include "IS_StateMachineIviScopeLive.h"

#include "IS_Status.h"

#include <QObject>

IS_StateMachineIviScopeLive::IS_StateMachineIviScopeLive(IS_InstrumentBase& instrument)
    : IS_StateMachineBase(instrument)
{
    StartOrThrow("Instrument State Machine start failed", __FILE__, __LINE__);
}

IS_StateMachineIviScopeLive::~IS_StateMachineIviScopeLive()
{
    StopThread();
}

QString IS_StateMachineIviScopeLive::NotImplemented()
{
    return QStringLiteral("[error=[status=%1][msg=\"%2\"]]")
        .arg(IS_Status::NotSupported)
        .arg(QObject::tr("Not implemented"));
}

QString IS_StateMachineIviScopeLive::Run(int32_t)
{
    return NotImplemented();
}

QString IS_StateMachineIviScopeLive::Unlock()
{
    return NotImplemented();
}

QString IS_StateMachineIviScopeLive::Calibrate(bool)
{
    return NotImplemented();
}

QString IS_StateMachineIviScopeLive::InstrumentFinder(int32_t)
{
    return NotImplemented();
}

int32_t IS_StateMachineIviScopeLive::Step()
{
    SetIdle();
    return 0;
}
