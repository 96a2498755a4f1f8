#include "ScriptedInstrument.h"

#include "IS_ChannelInfo.h"
#include "IS_IdentityBase.h"
#include "IS_IdentityMv.h"
#include "IS_InstrumentServer.h"
#include "IS_InstrumentSettingsMv.h"
#include "IS_Status.h"
#include "IS_TrSrcInfo.h"
#include "RecordingSettings.h"
#include "ScriptedIdentity.h"
#include "Z_Exception.h"

#include <new>

ScriptedInstrument::ScriptedInstrument(std::unique_ptr<IS_IdentityBase> identity, int* deletions,
                                       SettingsMaker settings)
    : IS_InstrumentBase(std::move(identity)), m_machine(*this), m_deletions(deletions),
      m_settingsMaker(std::move(settings))
{
    m_real = m_settingsMaker != nullptr || dynamic_cast<const IS_IdentityMv*>(&Identity()) != nullptr;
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

std::unique_ptr<IS_IdentityBase> ScriptedInstrument::IdentityOf(int32_t serial)
{
    ScriptedIdentity::Record record;
    record.handle = static_cast<uint32_t>(serial);
    record.serialNumber = serial;
    record.model = "KX996";
    record.channels = 2;
    return std::make_unique<ScriptedIdentity>(record);
}

ScriptedInstrument& ScriptedInstrument::AppendTo(IS_InstrumentServer& server, int32_t serial)
{
    auto owned = std::make_unique<ScriptedInstrument>(IdentityOf(serial));
    ScriptedInstrument& instrument = *owned;
    server.AppendInstrument(std::move(owned));
    return instrument;
}

void ScriptedInstrument::FinishCalibration(const QDateTime& when)
{
    m_script.lastCalibration = when;
    m_machine.SetBusy(false);
}

void ScriptedInstrument::SetChannelEnableText(const char* text, int32_t status)
{
    m_enableText = text;
    m_enableStatus = status;
}

QString ScriptedInstrument::Called(const QString& call)
{
    m_record.calls.append(call);
    if (m_script.during) {
        m_script.during();
    }
    return m_script.reply;
}

QString ScriptedInstrument::Continue()
{
    return m_real ? IS_InstrumentBase::Continue() : Called(QStringLiteral("Continue"));
}

bool ScriptedInstrument::IsAcquisitionArmed() const
{
    return m_real ? IS_InstrumentBase::IsAcquisitionArmed() : m_script.armed;
}

bool ScriptedInstrument::IsProtected() const
{
    return m_real ? IS_InstrumentBase::IsProtected() : m_script.isProtected;
}

bool ScriptedInstrument::SupportsCalibration() const
{
    return m_real ? IS_InstrumentBase::SupportsCalibration() : m_script.supportsCalibration;
}

int32_t ScriptedInstrument::CalibrationTime() const
{
    return m_real ? IS_InstrumentBase::CalibrationTime() : m_script.calibrationTime;
}

QDateTime ScriptedInstrument::StateTime() const
{
    return m_real ? IS_InstrumentBase::StateTime() : m_script.lastCalibration;
}

QString ScriptedInstrument::StartCalibration(bool fast)
{
    if (m_real) {
        return IS_InstrumentBase::StartCalibration(fast);
    }
    m_record.calls.append(QStringLiteral("Calibrate %1").arg(fast ? 1 : 0));
    if (!m_script.calibrationReply.contains(QLatin1String("error"))) {
        m_machine.SetCommandName(QStringLiteral("Calibration"));
        m_machine.SetBusy(true);
    }
    return m_script.calibrationReply;
}

QString ScriptedInstrument::ActivateStateMachine(int32_t kind)
{
    return Called(QStringLiteral("Activate %1").arg(kind));
}

QString ScriptedInstrument::Run(int32_t mode)
{
    return m_real ? RunOnStateMachines(mode) : Called(QStringLiteral("Run %1").arg(mode));
}

QString ScriptedInstrument::Unlock()
{
    return Called(QStringLiteral("Unlock"));
}

QString ScriptedInstrument::AutoSetup(int32_t mode, int32_t channel)
{
    return Called(QStringLiteral("AutoSetup %1 %2").arg(mode).arg(channel));
}

QString ScriptedInstrument::InstrumentFinder(int32_t value)
{
    return Called(QStringLiteral("Finder %1").arg(value));
}

int32_t ScriptedInstrument::LockFrontPanel(bool lock)
{
    Called(QStringLiteral("LockFrontPanel %1").arg(lock ? 1 : 0));
    return 0;
}

QString ScriptedInstrument::Configure(const QString& configuration, bool& refusedByARun)
{
    if (m_real) {
        return IS_InstrumentBase::Configure(configuration, refusedByARun);
    }
    refusedByARun = false;
    return Called(QStringLiteral("Configure ") + configuration);
}

QString ScriptedInstrument::SettingsText()
{
    if (m_real) {
        return IS_InstrumentBase::SettingsText();
    }
    QString text;
    for (const auto& [name, value] : m_script.attributes) {
        text += QStringLiteral("[%1=\"%2\"]").arg(name, value);
    }
    return text;
}

int32_t ScriptedInstrument::AttributeNames(QStringList& names)
{
    if (m_real) {
        return IS_InstrumentBase::AttributeNames(names);
    }
    names.clear();
    for (const auto& entry : m_script.attributes) {
        names.append(entry.first);
    }
    return static_cast<int32_t>(names.size());
}

QString ScriptedInstrument::AttributeRangeText(const QString& name)
{
    if (m_real) {
        return IS_InstrumentBase::AttributeRangeText(name);
    }
    if (m_script.attributes.count(name) == 0) {
        return QString();
    }
    return QStringLiteral("[attrRange=[rangeType=\"list\"][name=\"%1\"]]").arg(name);
}

QString ScriptedInstrument::AttributeValueText(const QString& name)
{
    if (m_script.exhaustedReads.contains(name)) {
        throw std::bad_alloc();
    }
    if (m_real) {
        return IS_InstrumentBase::AttributeValueText(name);
    }
    if (m_script.failingReads.contains(name)) {
        throw Z_Exception("read failed", IS_Status::NotSupported);
    }
    const auto found = m_script.attributes.find(name);
    return found != m_script.attributes.end() ? found->second : QStringLiteral("n/a");
}

QString ScriptedInstrument::SoftwareAttributeValueText(const QString& name)
{
    if (m_real) {
        return IS_InstrumentBase::SoftwareAttributeValueText(name);
    }
    const auto found = m_script.attributes.find(name);
    return found != m_script.attributes.end() ? found->second : QStringLiteral("error");
}

int32_t ScriptedInstrument::SetAttributeValueText(const QString& name, const QString& value)
{
    if (m_real) {
        return IS_InstrumentBase::SetAttributeValueText(name, value);
    }
    m_record.writes.append(name + QLatin1Char('=') + value);
    if (m_script.writeStatus == 0) {
        m_script.attributes[name] = value;
    }
    return m_script.writeStatus;
}

void ScriptedInstrument::ChannelMetadata(TraceMetaData&, int32_t) {}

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

int32_t ScriptedInstrument::GetChannelEnable(int32_t, double*, Z_String* text)
{
    *text = m_enableText;
    return m_enableStatus;
}
