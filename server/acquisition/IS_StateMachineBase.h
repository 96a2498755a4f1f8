#pragma once

#include <QString>
#include <QThread>

#include <cstdint>

// The base of the acquisition state machines: one worker thread per
// machine performs an instrument's long operations while client requests
// only store a command and are answered at once. Declared here with what
// the server and the instrument base call; the machines complete it.
class IS_StateMachineBase : public QThread
{
public:
    // StateName's argument for the current state.
    static constexpr int32_t CurrentState = 27;

    // The information reply "Stopped" once the machine was asked to stop.
    virtual QString RequestStop() = 0;
    virtual QString Continue() = 0;
    // The name of the current command ("Stop", "Normal Mode" ...).
    virtual QString CommandName() const = 0;
    // The name of a state ("idle", "calibrating" ...); CurrentState names
    // the current one.
    virtual QString StateName(int32_t state) const = 0;
    // True while the machine calibrates or runs an auto-setup.
    virtual bool IsBusy() const = 0;
    virtual bool IsLocked() const = 0;
    virtual bool IsAcquisitionRunning() const = 0;
    // True makes the server refuse changes to the instrument.
    virtual bool IsProtected() const = 0;
    // A setting other than a software attribute changed its value.
    virtual void SettingsChanged() = 0;
    virtual QString Calibrate(bool fast) = 0;
    virtual QString InstrumentFinder(int32_t count) = 0;
    virtual QString Run(int32_t mode) = 0;
    // The folder of a single-shot run, before the run.
    virtual void SetRunDirectory(const QString& path) = 0;
    // The text of the error property of the last failure, empty without one.
    virtual QString ErrorProperty() const = 0;
};
