#include "ScriptedStateMachine.h"

#include <QMutexLocker>

QString ScriptedStateMachine::RequestStop()
{
    ++m_stops;
    if (!m_stubborn) {
        SetCommandName(QStringLiteral("Stop"));
    }
    return QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]");
}

QString ScriptedStateMachine::CommandName() const
{
    const QMutexLocker lock(&m_mutex);
    return m_commandName;
}

void ScriptedStateMachine::SetCommandName(const QString& name)
{
    const QMutexLocker lock(&m_mutex);
    m_commandName = name;
}
