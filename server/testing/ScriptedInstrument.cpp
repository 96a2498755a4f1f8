#include "ScriptedInstrument.h"

#include "IS_IdentityBase.h"

ScriptedInstrument::ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions)
    : IS_InstrumentBase(std::move(identity)), m_deletions(deletions)
{
    SetStateMachine(&m_machine);
}

ScriptedInstrument::~ScriptedInstrument()
{
    if (m_deletions != nullptr) {
        ++*m_deletions;
    }
}

void ScriptedInstrument::AddSlave(std::unique_ptr<IS_IdentityBase> slave)
{
    m_slaves.push_back(std::move(slave));
}

int32_t ScriptedInstrument::NbrSlaveModules() const
{
    return static_cast<int32_t>(m_slaves.size());
}

const IS_IdentityBase* ScriptedInstrument::SlaveIdentity(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_slaves.size()
               ? m_slaves[static_cast<size_t>(index)].get()
               : nullptr;
}
