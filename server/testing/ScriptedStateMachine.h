#pragma once

#include "IS_StateMachineBase.h"

#include <QMutex>

#include <atomic>

// A state machine that answers what the test set, and counts the stops it
// was asked for. A stop makes its command "Stop" unless the test made it
// stubborn. Its thread never runs.
class ScriptedStateMachine : public IS_StateMachineBase
{
public:
    QString RequestStop() override;
    QString CommandName() const override;
    bool IsBusy() const override { return m_busy; }

    void SetCommandName(const QString& name);
    void SetBusy(bool busy) { m_busy = busy; }
    void SetStubborn(bool stubborn) { m_stubborn = stubborn; }
    int StopCount() const { return m_stops; }

private:
    mutable QMutex m_mutex;
    QString m_commandName = QStringLiteral("Stop");
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_stubborn = false;
    std::atomic<int> m_stops = 0;
};
