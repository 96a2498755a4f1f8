#include "IS_InstrumentMvG4.h"

#include "IS_Definitions.h"
#include "IS_IdentityBase.h"
#include "IS_InstrumentSettingsMvG4.h"
#include "IS_StateMachineDefault.h"

namespace {} // namespace

IS_InstrumentMvG4::IS_InstrumentMvG4(std::unique_ptr<IS_IdentityBase> identity)
    : IS_InstrumentMvBase(std::move(identity))
{
    IS_InstrumentMvBase::CreateSettings();
    m_defaultMachine = std::make_unique<IS_StateMachineDefault>(*this);
    WaitForWorker(*m_defaultMachine);
    ActivateStateMachine(IS_Definitions::DefaultStateMachine);
}

IS_InstrumentMvG4::~IS_InstrumentMvG4()
{
    SetStateMachine(nullptr);
    m_defaultMachine.reset();
}

void IS_InstrumentMvG4::StopMachineThreads()
{
    StopThreadsOf({m_defaultMachine.get()});
}

QString IS_InstrumentMvG4::ActivateStateMachine(int32_t kind)
{
    return kind == IS_Definitions::DefaultStateMachine ? SetActiveStateMachine(m_defaultMachine.get())
                                                       : NoChangeReply();
}

QString IS_InstrumentMvG4::Run(int32_t)
{
    return QStringLiteral("Not supported");
}

QString IS_InstrumentMvG4::Unlock()
{
    return QStringLiteral("Not supported");
}

std::unique_ptr<IS_InstrumentSettingsBase> IS_InstrumentMvG4::NewClassSettings()
{
    return std::make_unique<IS_InstrumentSettingsMvG4>(Handle());
}
