#include "ScriptedInstrument.h"

#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentSettingsMv.h"
#include "IS_TrSrcInfo.h"
#include "RecordingSettings.h"
#include "Z_Property.h"

ScriptedInstrument::ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions,
                                       SettingsMaker settings)
    : IS_InstrumentBase(std::move(identity)), m_deletions(deletions), m_settingsMaker(std::move(settings))
{
    CreateSettings();
    const int32_t channels = Identity().NbrChannels();
    for (int32_t channel = 1; channel <= channels; ++channel) {
        AddChannelInfo(std::make_unique<IS_ChannelInfo>(channel));
        AddTrSrcInfo(std::make_unique<IS_TrSrcInfo>(channel, true, true));
    }
    for (int32_t input = 1; input <= Identity().ConfigurableExternalTriggers(); ++input) {
        AddTrSrcInfo(std::make_unique<IS_TrSrcInfo>(-input, true, true));
    }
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

Z_Property& ScriptedInstrument::IdentityAsProperty(Z_Property& property)
{
    return Identity().ToProperty(property);
}

void ScriptedInstrument::ChannelMetadata(TraceMetaData&, int32_t) {}

QString ScriptedInstrument::ActivateStateMachine(int32_t kind)
{
    m_activated.push_back(kind);
    return m_activationReply;
}

QString ScriptedInstrument::Run(int32_t mode)
{
    return RunOnStateMachines(mode);
}

QString ScriptedInstrument::Unlock()
{
    return Reply("info", 0, QStringLiteral("Unlocked"));
}

QString ScriptedInstrument::AutoSetup(int32_t, int32_t)
{
    return Reply("info", 0, QStringLiteral("Not supported"));
}

std::unique_ptr<IS_InstrumentSettingsBase> ScriptedInstrument::NewClassSettings()
{
    if (m_settingsMaker) {
        return m_settingsMaker();
    }
    if (dynamic_cast<const IS_IdentityMv*>(&Identity()) != nullptr) {
        return std::make_unique<IS_InstrumentSettingsMv>(Handle());
    }
    return std::make_unique<RecordingSettings>();
}

void ScriptedInstrument::SetChannelEnableText(const char* text, int32_t status)
{
    m_enableText = text;
    m_enableStatus = status;
}

int32_t ScriptedInstrument::GetChannelEnable(int32_t, double*, Z_String* text)
{
    *text = m_enableText;
    return m_enableStatus;
}
