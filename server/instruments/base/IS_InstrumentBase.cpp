#include "IS_InstrumentBase.h"

#include "IS_IdentityBase.h"
#include "IS_StateMachineBase.h"
#include "IS_Status.h"
#include "Z_Exception.h"

IS_InstrumentBase::IS_InstrumentBase(std::unique_ptr<IS_IdentityBase> identity)
    : m_identity(std::move(identity))
{
    if (!m_identity) {
        throw Z_Exception("Missing instrument identity", IS_Status::MissingIdentity, __FILE__, __LINE__);
    }
    m_handle = m_identity->DriverHandle();
}

IS_InstrumentBase::~IS_InstrumentBase() = default;

QString IS_InstrumentBase::Stop()
{
    return m_stateMachine != nullptr ? m_stateMachine->RequestStop() : QString();
}

QString IS_InstrumentBase::CommandName() const
{
    return m_stateMachine != nullptr ? m_stateMachine->CommandName() : QString();
}

bool IS_InstrumentBase::IsMachineBusy() const
{
    return m_stateMachine != nullptr && m_stateMachine->IsBusy();
}

int32_t IS_InstrumentBase::NbrSlaveModules() const
{
    return 0;
}

const IS_IdentityBase* IS_InstrumentBase::SlaveIdentity(int32_t) const
{
    return nullptr;
}
