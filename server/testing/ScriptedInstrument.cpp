#include "ScriptedInstrument.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentServer.h"
#include "ScriptedIdentity.h"
#include "IS_Status.h"
#include "Z_Exception.h"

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

ScriptedInstrument& ScriptedInstrument::AppendTo(IS_InstrumentServer& server, int32_t serial)
{
    ScriptedIdentity::Record record;
    record.handle = static_cast<uint32_t>(serial);
    record.serialNumber = serial;
    record.model = "KX996";
    record.channels = 2;
    auto owned = std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(record));
    ScriptedInstrument& instrument = *owned;
    server.AppendInstrument(std::move(owned));
    return instrument;
}

void ScriptedInstrument::FinishCalibration(const QDateTime& when)
{
    m_script.lastCalibration = when;
    m_machine.SetBusy(false);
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
    return Called(QStringLiteral("Continue"));
}

QString ScriptedInstrument::StartCalibration(bool fast)
{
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
    return Called(QStringLiteral("Run %1").arg(mode));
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

QString ScriptedInstrument::Configure(const QString& configuration)
{
    return Called(QStringLiteral("Configure ") + configuration);
}

QString ScriptedInstrument::SettingsText()
{
    QString text;
    for (const auto& [name, value] : m_script.attributes) {
        text += QStringLiteral("[%1=\"%2\"]").arg(name, value);
    }
    return text;
}

int32_t ScriptedInstrument::AttributeNames(QStringList& names)
{
    names.clear();
    for (const auto& entry : m_script.attributes) {
        names.append(entry.first);
    }
    return static_cast<int32_t>(names.size());
}

QString ScriptedInstrument::AttributeRangeText(const QString& name)
{
    if (m_script.attributes.count(name) == 0) {
        return QString();
    }
    return QStringLiteral("[attrRange=[rangeType=\"list\"][name=\"%1\"]]").arg(name);
}

QString ScriptedInstrument::AttributeValueText(const QString& name)
{
    if (m_script.failingReads.contains(name)) {
        throw Z_Exception("read failed", IS_Status::NotSupported);
    }
    const auto found = m_script.attributes.find(name);
    return found != m_script.attributes.end() ? found->second : QStringLiteral("n/a");
}

QString ScriptedInstrument::SoftwareAttributeValueText(const QString& name)
{
    const auto found = m_script.attributes.find(name);
    return found != m_script.attributes.end() ? found->second : QStringLiteral("error");
}

int32_t ScriptedInstrument::SetAttributeValueText(const QString& name, const QString& value)
{
    m_record.writes.append(name + QLatin1Char('=') + value);
    if (m_script.writeStatus == 0) {
        m_script.attributes[name] = value;
    }
    return m_script.writeStatus;
}
