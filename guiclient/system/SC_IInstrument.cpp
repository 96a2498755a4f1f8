#include "SC_IInstrument.h"

#include "MV_StatusEmitter.h"
#include "SC_Collector.h"
#include "SC_IServer.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_Status.h"
#include "SC_SystemConfiguration.h"

#include <QCoreApplication>

SC_IInstrument::SC_IInstrument(SC_IServer* server)
    : m_server(server), m_serverAlive(server), m_proxy(server),
      m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("SC_IInstrument")))
{
    SC_Collector::instance()->AddSource(m_emitter.get(), MV_StatusCollector::CollectLog);
}

SC_IInstrument::~SC_IInstrument() = default;

bool SC_IInstrument::BeginRequest(const QString& status)
{
    return SC_IServer::Announce(*m_emitter, 1, status);
}

int32_t SC_IInstrument::ReportReply(int32_t index, const QString& reply, bool information)
{
    QString source = m_server != nullptr ? m_server->identity().Name() : QString();
    // The index is the instrument's number on this wrapper's server; another
    // server's instrument of the same number is not the one that answered.
    if (const SC_InstrumentConfiguration* configuration =
            SC_SystemConfiguration::instance()->InstrumentById(index, m_server);
        configuration != nullptr) {
        source += QStringLiteral("::%1").arg(configuration->IdentityName());
    }
    source += QStringLiteral(": ");
    return m_server->ParseReply(reply, source, information);
}

int32_t SC_IInstrument::TextRequest(int32_t index, const QString& reply, QString& out)
{
    const int32_t status = Request(index, reply);
    if (status == SC_Status::Success) {
        out = reply;
    }
    return status;
}

int32_t SC_IInstrument::Configuration(int32_t index, const QString&, QString& configuration)
{
    configuration.clear();
    return Requested(QString(),
                     [&] { return TextRequest(index, m_proxy.Configuration(index), configuration); });
}

int32_t SC_IInstrument::Configure(int32_t index, const QString& name, const QString& configuration)
{
    return Requested(
        QStringLiteral("%1 %2. . .")
            .arg(QCoreApplication::translate("SC_IInstrument", "Send instrument configuration to"), name),
        [&] { return ReportReply(index, m_proxy.Configure(index, configuration), false); });
}

int32_t SC_IInstrument::AttributesList(int32_t index, QStringList& names)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.AttributesList(index, names)); });
}

int32_t SC_IInstrument::GetAttrRanges(int32_t index, const QStringList& names, QStringList& ranges)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.GetAttrRanges(index, names, ranges)); });
}

int32_t SC_IInstrument::GetAttrValues(int32_t index, const QStringList& names, QStringList& values)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.GetAttrValues(index, names, values)); });
}

int32_t SC_IInstrument::SetAttrValues(int32_t index, const QStringList& names, const QStringList& values)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.SetAttrValues(index, names, values)); });
}

int32_t SC_IInstrument::SetActiveStateMachine(int32_t index, IS_Definitions::StateMachine machine)
{
    return Requested(QString(),
                     [&] { return Request(index, m_proxy.SetActiveStateMachine(index, machine)); });
}

int32_t SC_IInstrument::Run(int32_t index, IS_Definitions::RunMode mode)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.Run(index, mode)); });
}

int32_t SC_IInstrument::Stop(int32_t index)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.Stop(index)); });
}

int32_t SC_IInstrument::Continue(int32_t index)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.Continue(index)); });
}

int32_t SC_IInstrument::State(int32_t index, QString& state)
{
    state.clear();
    return Requested(QString(), [&] { return TextRequest(index, m_proxy.State(index), state); });
}

int32_t SC_IInstrument::GetRecoveryInfo(int32_t index, QString& information)
{
    information.clear();
    return Requested(QString(),
                     [&] { return TextRequest(index, m_proxy.GetRecoveryInfo(index), information); });
}

int32_t SC_IInstrument::SetRecoveryInfo(int32_t index, const QString& information)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.SetRecoveryInfo(index, information)); });
}

int32_t SC_IInstrument::AutoSetup(int32_t index, int32_t channel)
{
    return Requested(QString(), [&] {
        return Request(index,
                       m_proxy.AutoSetup(index, static_cast<IS_Definitions::AutoSetupMode>(0), channel));
    });
}

int32_t SC_IInstrument::Calibrate(int32_t index, bool fast)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.Calibrate(index, fast)); });
}

int32_t SC_IInstrument::InstrumentFinder(int32_t index, int32_t value)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.InstrumentFinder(index, value)); });
}

int32_t SC_IInstrument::Unlock(int32_t index)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.Unlock(index)); });
}

int32_t SC_IInstrument::LockFrontPanel(int32_t index, bool lock)
{
    return Requested(QString(), [&] { return Request(index, m_proxy.LockFrontPanel(index, lock)); });
}
