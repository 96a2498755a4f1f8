#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class IS_IdentityBase;
class IS_InstrumentSettingsBase;
class IS_StateMachineBase;
class Z_Property;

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

    // What the server's services ask of an instrument. Replies are the
    // reply texts of the state machines; the defaults are those of an
    // instrument without settings, state record or machine operations.
    virtual QString Continue();
    virtual bool IsAcquisitionArmed() const;
    virtual bool IsProtected() const;
    virtual Z_Property& IdentityAsProperty(Z_Property& property) const;
    virtual Z_Property& CalibrationInfoAsProperty(Z_Property& property);
    virtual void UpdateState(bool full);
    virtual bool SupportsCalibration() const;
    // Milliseconds.
    virtual int32_t CalibrationTime() const;
    // The later of the last full and fast calibrations; invalid if none.
    virtual QDateTime StateTime() const;
    virtual bool IsCalibrationFresh(bool check, bool withTemperature);
    virtual QString StartCalibration(bool fast);
    virtual QString ActivateStateMachine(int32_t kind);
    virtual QString Run(int32_t mode);
    virtual QString Unlock();
    virtual QString AutoSetup(int32_t mode, int32_t channel);
    virtual QString InstrumentFinder(int32_t value);
    virtual int32_t LockFrontPanel(bool lock);
    virtual QString Configure(const QString& configuration);
    virtual QString SettingsText();
    // The number of names.
    virtual int32_t AttributeNames(QStringList& names);
    virtual QString AttributeRangeText(const QString& name);
    virtual QString AttributeValueText(const QString& name);
    virtual QString SoftwareAttributeValueText(const QString& name);
    virtual int32_t SetAttributeValueText(const QString& name, const QString& value);
    Z_Property RecoveryInfo() const;
    void SetRecoveryInfo(const Z_Property& info);
    // Null until the instrument class made its settings.
    IS_InstrumentSettingsBase* Settings() const { return m_settings; }

protected:
    void SetStateMachine(IS_StateMachineBase* machine) { m_stateMachine = machine; }
    void SetSettings(IS_InstrumentSettingsBase* settings) { m_settings = settings; }

private:
    uint32_t m_handle = 0;
    std::unique_ptr<IS_IdentityBase> m_identity;
    IS_StateMachineBase* m_stateMachine = nullptr;
    IS_InstrumentSettingsBase* m_settings = nullptr;
    std::unique_ptr<Z_Property> m_recoveryInfo;
    int32_t m_instrumentId = -1;
};
