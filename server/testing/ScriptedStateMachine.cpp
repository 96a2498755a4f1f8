#include "ScriptedStateMachine.h"

QString ScriptedStateMachine::RequestStop()
{
    ++m_stops;
    return QStringLiteral("[info=[status=663554][msg=\"Stopped\"]]");
}
