#pragma once

#include "IS_StateMachineBase.h"

#include <atomic>

// A state machine that answers what the test set, and counts the stops it
// was asked for. Its thread never runs.
class ScriptedStateMachine : public IS_StateMachineBase
{
public:
    QString RequestStop() override;
    QString CommandName() const override { return m_commandName; }
    bool IsBusy() const override { return m_busy; }

    void SetCommandName(const QString& name) { m_commandName = name; }
    void SetBusy(bool busy) { m_busy = busy; }
    int StopCount() const { return m_stops; }

private:
    QString m_commandName = QStringLiteral("Stop");
    std::atomic<bool> m_busy = false;
    std::atomic<int> m_stops = 0;
};
