#include "TestScriptedAcq.h"

#include "MvStatusCodes.h"

void TestScriptedAcq::SetScript(std::optional<Script> script)
{
    m_script = std::move(script);
    nbrPolls = 0;
    nbrForcedTriggers = 0;
}

DDrStatus TestScriptedAcq::Running(const TRcAcqSetup& acq, bool readHardware, bool* running)
{
    if (!m_script) {
        return TRcInstrAcqStdSim::Running(acq, readHardware, running);
    }
    ++nbrPolls;
    if (m_script->duringPoll) {
        m_script->duringPoll(nbrPolls);
    }
    *running = m_script->runningPolls == Script::Forever || nbrPolls <= m_script->runningPolls;
    return DDrStatus();
}

DDrStatus TestScriptedAcq::ForceTrigger(const TRcAcqSetup& acq, int32_t type, int32_t modifier, int32_t flags)
{
    if (!m_script) {
        return TRcInstrAcqStdSim::ForceTrigger(acq, type, modifier, flags);
    }
    ++nbrForcedTriggers;
    return nbrForcedTriggers <= m_script->pretriggerRefusals
               ? DDrStatus(MORVANE_ERROR_PRETRIGGER_STILL_RUNNING)
               : DDrStatus();
}
