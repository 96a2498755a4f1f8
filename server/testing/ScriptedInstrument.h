#pragma once

#include "IS_InstrumentBase.h"
#include "ScriptedStateMachine.h"

#include <functional>
#include <memory>
#include <vector>

class IS_IdentityBase;

// An instrument with its own scripted state machine, the slave identities
// a test gives it, a channel record and a trigger-source record for each of
// its identity's channels and external inputs, and settings that a test may
// choose: by default driver-library settings over the handle of an
// instrument the driver opened, recording settings otherwise. A counter
// outside it learns when it goes.
class ScriptedInstrument : public IS_InstrumentBase
{
public:
    using SettingsMaker = std::function<std::unique_ptr<IS_InstrumentSettingsBase>()>;

    explicit ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions = nullptr,
                                SettingsMaker settings = nullptr);
    ~ScriptedInstrument() override;

    void AddSlave(std::unique_ptr<IS_IdentityBase> slave);
    int32_t NbrSlaveModules() const override;
    const IS_IdentityBase* SlaveIdentity(int32_t index) const override;
    Z_Property& IdentityAsProperty(Z_Property& property) override;
    void ChannelMetadata(TraceMetaData& metadata, int32_t channel) override;
    QString ActivateStateMachine(int32_t kind) override;
    QString Run(int32_t mode) override;
    QString Unlock() override;
    QString AutoSetup(int32_t mode, int32_t channel) override;
    void SetLEDColor(int32_t colour) override { m_colour = colour; }
    int32_t LEDColor() override { return m_colour; }
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;
    int32_t GetChannelEnable(int32_t channel, double* value, Z_String* text) override;

    ScriptedStateMachine& Machine() { return m_machine; }
    // Leaves the instrument without active machine, as before its first.
    void DetachMachine() { SetStateMachine(nullptr); }
    // What ActivateStateMachine answers (the kinds asked are recorded).
    void SetActivationReply(const QString& reply) { m_activationReply = reply; }
    const std::vector<int32_t>& ActivatedKinds() const { return m_activated; }
    // The text GetChannelEnable gives, and its status.
    void SetChannelEnableText(const char* text, int32_t status = 0);
    using IS_InstrumentBase::AddChannelInfo;
    using IS_InstrumentBase::AddTrSrcInfo;
    using IS_InstrumentBase::ClearRecords;
    using IS_InstrumentBase::Reply;

private:
    ScriptedStateMachine m_machine;
    std::vector<std::unique_ptr<IS_IdentityBase>> m_slaves;
    int* m_deletions;
    SettingsMaker m_settingsMaker;
    QString m_activationReply;
    std::vector<int32_t> m_activated;
    int32_t m_colour = 0;
    Z_String m_enableText = "enabled";
    int32_t m_enableStatus = 0;
};
