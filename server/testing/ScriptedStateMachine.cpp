#include "ScriptedStateMachine.h"

#include <QMutexLocker>

namespace {
QString InfoReply(const QString& message)
{
    return QStringLiteral("[info=[status=663554][msg=\"%1\"]]").arg(message);
}
} // namespace

ScriptedStateMachine::ScriptedStateMachine(IS_InstrumentBase& instrument) : IS_StateMachineBase(instrument) {}

QString ScriptedStateMachine::RequestStop()
{
    ++m_stops;
    m_stopRequested = true;
    if (!m_stubborn) {
        SetCommandName(QStringLiteral("Stop"));
    }
    return InfoReply(QStringLiteral("Stopped"));
}

QString ScriptedStateMachine::Continue()
{
    Record(QStringLiteral("Continue"));
    return InfoReply(QStringLiteral("Continue"));
}

QString ScriptedStateMachine::CommandName() const
{
    const QMutexLocker lock(&m_mutex);
    return m_commandName;
}

QString ScriptedStateMachine::StateName(int32_t state) const
{
    const QMutexLocker lock(&m_mutex);
    if (state != CurrentState) {
        return QStringLiteral("unknown");
    }
    if (m_stopRequested && m_questionsUntilIdle >= 0) {
        if (m_questionsUntilIdle == 0) {
            m_stateName = QStringLiteral("idle");
        } else {
            --m_questionsUntilIdle;
        }
    }
    return m_stateName;
}

QString ScriptedStateMachine::Calibrate(bool fast)
{
    Record(QStringLiteral("Calibrate %1").arg(fast ? 1 : 0));
    return InfoReply(QStringLiteral("Calibrating"));
}

QString ScriptedStateMachine::InstrumentFinder(int32_t count)
{
    Record(QStringLiteral("InstrumentFinder %1").arg(count));
    return InfoReply(QStringLiteral("Blinking"));
}

QString ScriptedStateMachine::Run(int32_t mode)
{
    Record(QStringLiteral("Run %1").arg(mode));
    return InfoReply(QStringLiteral("Run %1").arg(mode));
}

void ScriptedStateMachine::SetRunDirectory(const QString& path)
{
    const QMutexLocker lock(&m_mutex);
    m_runDirectory = path;
}

QString ScriptedStateMachine::ErrorProperty() const
{
    const QMutexLocker lock(&m_mutex);
    return m_errorProperty;
}

void ScriptedStateMachine::SetCommandName(const QString& name)
{
    const QMutexLocker lock(&m_mutex);
    m_commandName = name;
}

void ScriptedStateMachine::SetStateName(const QString& name, int questionsUntilIdle)
{
    const QMutexLocker lock(&m_mutex);
    m_stateName = name;
    m_questionsUntilIdle = questionsUntilIdle;
    m_stopRequested = false;
}

void ScriptedStateMachine::SetErrorProperty(const QString& text)
{
    const QMutexLocker lock(&m_mutex);
    m_errorProperty = text;
}

QStringList ScriptedStateMachine::Calls() const
{
    const QMutexLocker lock(&m_mutex);
    return m_calls;
}

QString ScriptedStateMachine::RunDirectory() const
{
    const QMutexLocker lock(&m_mutex);
    return m_runDirectory;
}

void ScriptedStateMachine::Record(const QString& call)
{
    const QMutexLocker lock(&m_mutex);
    m_calls.append(call);
}
