#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class IS_IdentityBase;
class IS_StateMachineBase;

// The base of every instrument the server keeps: it owns its identity and
// points to its active acquisition state machine. Declared here with what
// the server core calls; the instrument classes complete it.
class IS_InstrumentBase
{
public:
    // Throws Z_Exception (0x800A2100) without an identity.
    explicit IS_InstrumentBase(std::unique_ptr<IS_IdentityBase> identity);
    virtual ~IS_InstrumentBase();
    IS_InstrumentBase(const IS_InstrumentBase&) = delete;
    IS_InstrumentBase& operator=(const IS_InstrumentBase&) = delete;

    // The position in the server's list, -1 until the list takes it.
    int32_t InstrumentId() const { return m_instrumentId; }
    void SetInstrumentId(int32_t id) { m_instrumentId = id; }
    uint32_t Handle() const { return m_handle; }
    IS_IdentityBase& Identity() { return *m_identity; }
    const IS_IdentityBase& Identity() const { return *m_identity; }
    IS_StateMachineBase* ActiveStateMachine() const { return m_stateMachine; }

    // The active machine's answers; without one: an empty reply, an empty
    // name, not busy.
    QString Stop();
    QString CommandName() const;
    bool IsMachineBusy() const;

    // The modules joined to this one and the identity of slave i (0-based,
    // null outside 0 .. NbrSlaveModules - 1), for the announcement.
    virtual int32_t NbrSlaveModules() const;
    virtual const IS_IdentityBase* SlaveIdentity(int32_t index) const;

protected:
    void SetStateMachine(IS_StateMachineBase* machine) { m_stateMachine = machine; }

private:
    uint32_t m_handle = 0;
    std::unique_ptr<IS_IdentityBase> m_identity;
    IS_StateMachineBase* m_stateMachine = nullptr;
    int32_t m_instrumentId = -1;
};
