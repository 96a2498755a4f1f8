#pragma once

#include "IS_StateMachineBase.h"

#include <QMutex>
#include <QStringList>

#include <atomic>

// A state machine that answers what the test set, and counts the stops,
// settings changes and runs it was asked for. A stop makes its command
// "Stop" unless the test made it stubborn. Its thread never runs. A test
// may let it reach "idle" only after a number of state questions.
class ScriptedStateMachine : public IS_StateMachineBase
{
public:
    explicit ScriptedStateMachine(IS_InstrumentBase& instrument);

    QString RequestStop() override;
    QString Continue() override;
    QString CommandName() const override;
    QString StateName(int32_t state) const override;
    bool IsBusy() const override { return m_busy; }
    bool IsLocked() const override { return m_locked; }
    bool IsAcquisitionRunning() const override { return m_running; }
    bool IsProtected() const override { return false; }
    void SettingsChanged() override { ++m_settingsChanges; }
    QString Calibrate(bool fast) override;
    QString InstrumentFinder(int32_t count) override;
    QString Run(int32_t mode) override;
    void SetRunDirectory(const QString& path) override;
    QString ErrorProperty() const override;
    int32_t Step() override { return 0; }

    void SetCommandName(const QString& name);
    void SetBusy(bool busy) { m_busy = busy; }
    void SetStubborn(bool stubborn) { m_stubborn = stubborn; }
    void SetLocked(bool locked) { m_locked = locked; }
    void SetRunning(bool running) { m_running = running; }
    // The current state's name, and how many questions for it pass before
    // it turns "idle" after a stop request (-1: never).
    void SetStateName(const QString& name, int questionsUntilIdle = 0);
    void SetErrorProperty(const QString& text);
    int StopCount() const { return m_stops; }
    int SettingsChangeCount() const { return m_settingsChanges; }
    QStringList Calls() const;
    QString RunDirectory() const;

private:
    void Record(const QString& call);

    mutable QMutex m_mutex;
    QString m_commandName = QStringLiteral("Stop");
    mutable QString m_stateName = QStringLiteral("idle");
    mutable int m_questionsUntilIdle = 0;
    QString m_errorProperty;
    QString m_runDirectory;
    QStringList m_calls;
    std::atomic<bool> m_busy = false;
    std::atomic<bool> m_stubborn = false;
    std::atomic<bool> m_locked = false;
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_stopRequested = false;
    std::atomic<int> m_stops = 0;
    std::atomic<int> m_settingsChanges = 0;
};
