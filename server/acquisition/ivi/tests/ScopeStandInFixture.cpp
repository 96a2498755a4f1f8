#include "ScopeStandInFixture.h"

#include "IS_IdentityBase.h"
#include "IS_InstrumentFactoryIviScope.h"
#include "IS_InstrumentIviScope.h"
#include "IS_InstrumentServer.h"
#include "IS_IviLibraries.h"
#include "IS_Options.h"
#include "IS_StateMachineBase.h"
#include "MachineWaits.h"
#include "IviSimulation.h"
#include "IviStandInLibraries.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

constexpr const char* Store = R"([Scope__0101]
manufacturer = Generic Scopes
model = G102
supportedModels = G102
resource = TCPIP0::192.168.5.17::INSTR
simulate = 1
channels = CH1, CH2

[Vornell__0202]
manufacturer = Vornell Technologies
model = VS102
supportedModels = VS102
resource = TCPIP0::192.168.5.18::INSTR
simulate = 1
channels = CH1, CH2

[Tek__0303]
manufacturer = TEKTRONIX
model = DPO7102
supportedModels = DPO7102
resource = TCPIP0::192.168.5.19::INSTR
simulate = 1
channels = CH1, CH2
commands = scpi

[Real__0505]
manufacturer = Generic Scopes
model = G102
supportedModels = G102
resource = TCPIP0::192.168.5.20::INSTR
simulate = 0
channels = CH1, CH2
)";

} // namespace

void ScopeStandInFixture::SetUp()
{
    ServerFixture::SetUp();
    QDir().mkpath(TempPath());
    QDir().mkpath(RunPath());
    m_keptTemp = qEnvironmentVariableIsSet("TEMP") ? std::optional(qgetenv("TEMP")) : std::nullopt;
    qputenv("TEMP", QFile::encodeName(TempPath()));
    IviSimulation::Reset();
    IviSimulation::SetStoreText(Store);
    IviStandInLibraries::Install();
    IS_InstrumentFactoryIviScope::RegisterWithServer();
}

void ScopeStandInFixture::TearDown()
{
    list.TakeAll();
    IS_IviLibraries::ResetSeam();
    IviSimulation::Reset();
    if (m_keptTemp) {
        qputenv("TEMP", *m_keptTemp);
    } else {
        qunsetenv("TEMP");
    }
    ServerFixture::TearDown();
}

IS_InstrumentIviScope* ScopeStandInFixture::Scope(const std::string& logicalName)
{
    const int32_t serial = std::stoi(logicalName.substr(logicalName.size() - 4));
    for (int32_t k = 0; k < list.Size(); ++k) {
        if (list.At(k)->Identity().SerialNumber() == serial) {
            return dynamic_cast<IS_InstrumentIviScope*>(list.At(k));
        }
    }
    IS_Options::instance()->SetValue(
        QStringLiteral("IviScope/LogicalNames"),
        QStringList{QStringLiteral("%1,2").arg(QString::fromStdString(logicalName))});
    const int32_t before = list.Size();
    IS_InstrumentFactoryIviScope().Detect(list);
    return list.Size() == before + 1 ? dynamic_cast<IS_InstrumentIviScope*>(list.At(before)) : nullptr;
}

bool ScopeStandInFixture::Eventually(const std::function<bool()>& condition)
{
    return MachineWaits::Eventually(condition, PatienceMs);
}

bool ScopeStandInFixture::Finished(IS_StateMachineBase& machine)
{
    return MachineWaits::Finished(machine, PatienceMs);
}

int32_t ScopeStandInFixture::ErrorStatus(const IS_StateMachineBase& machine)
{
    return MachineWaits::ErrorStatus(machine);
}

IS_StateMachineBase* ScopeStandInFixture::Shoot(IS_InstrumentIviScope& scope, int32_t mode)
{
    if (!scope.ActivateStateMachine(1).startsWith(QStringLiteral("[info="))) {
        return nullptr;
    }
    IS_StateMachineBase* const machine = scope.ActiveStateMachine();
    IS_InstrumentServer::instance()->ClearReservedBytes();
    machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    machine->Run(mode);
    return machine;
}

QString ScopeStandInFixture::DataFile(const QString& folder)
{
    const QStringList found = QDir(folder).entryList({QStringLiteral("*.h5")}, QDir::Files);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

QByteArray ScopeStandInFixture::FileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
