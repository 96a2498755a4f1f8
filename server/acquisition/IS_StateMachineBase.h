#pragma once

#include <QString>
#include <QThread>

// The base of the acquisition state machines: one worker thread per
// machine performs an instrument's long operations while client requests
// only store a command and are answered at once. Declared here with what
// the server and the instrument base call; the machines complete it.
class IS_StateMachineBase : public QThread
{
public:
    // The information reply "Stopped" once the machine was asked to stop.
    virtual QString RequestStop() = 0;
    // The name of the current command ("Stop", "Normal Mode" ...).
    virtual QString CommandName() const = 0;
    // True while the machine calibrates or runs an auto-setup.
    virtual bool IsBusy() const = 0;
};
