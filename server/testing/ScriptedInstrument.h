#pragma once

#include "IS_InstrumentBase.h"
#include "ScriptedStateMachine.h"

#include <memory>
#include <vector>

class IS_IdentityBase;

// An instrument with its own scripted state machine and the slave
// identities a test gives it. A counter outside it learns when it goes.
class ScriptedInstrument : public IS_InstrumentBase
{
public:
    explicit ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions = nullptr);
    ~ScriptedInstrument() override;

    void AddSlave(std::unique_ptr<IS_IdentityBase> slave);
    int32_t NbrSlaveModules() const override;
    const IS_IdentityBase* SlaveIdentity(int32_t index) const override;
    ScriptedStateMachine& Machine() { return m_machine; }

private:
    ScriptedStateMachine m_machine;
    std::vector<std::unique_ptr<IS_IdentityBase>> m_slaves;
    int* m_deletions;
};
