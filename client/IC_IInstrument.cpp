#include "IC_IInstrument.h"

#include "IC_IServer.h"
#include "IC_ProxyReply.h"
#include "IS_InstrumentServer.h"

IC_IInstrument::IC_IInstrument(IC_IServer* server)
{
    Connect(server);
}

IC_IInstrument::~IC_IInstrument() = default;

void IC_IInstrument::Connect(IC_IServer* server)
{
    m_server = server == nullptr ? nullptr : server->Server();
}

template <typename Service> QString IC_IInstrument::Request(int32_t line, Service service)
{
    return IC_ProxyReply::Guarded(__FILE__, line, [&] {
        return m_server == nullptr ? IC_ProxyReply::NotConnected() : service(*m_server);
    });
}

QString IC_IInstrument::Identity(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Identity(id); });
}

QString IC_IInstrument::Configuration(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Configuration(id); });
}

QString IC_IInstrument::Configure(int32_t id, const QString& configuration)
{
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.Configure(id, configuration); });
}

QString IC_IInstrument::AttributesList(int32_t id, QStringList& names)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) {
        server.AttributesList(id, names);
        return QString();
    });
}

QString IC_IInstrument::GetAttrRanges(int32_t id, const QStringList& names, QStringList& ranges)
{
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.GetAttrRanges(id, names, ranges); });
}

QString IC_IInstrument::GetAttrValues(int32_t id, const QStringList& names, QStringList& values)
{
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.GetAttrValues(id, names, values); });
}

QString IC_IInstrument::SetAttrValues(int32_t id, const QStringList& names, const QStringList& values)
{
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.SetAttrValues(id, names, values); });
}

QString IC_IInstrument::SetActiveStateMachine(int32_t id, IS_Definitions::StateMachine machine)
{
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.SetActiveStateMachine(id, machine); });
}

QString IC_IInstrument::Calibrate(int32_t id, bool fast)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Calibrate(id, fast); });
}

QString IC_IInstrument::AutoSetup(int32_t id, IS_Definitions::AutoSetupMode mode, int32_t channel)
{
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.AutoSetup(id, mode, channel); });
}

QString IC_IInstrument::Run(int32_t id, IS_Definitions::RunMode mode)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Run(id, mode); });
}

QString IC_IInstrument::Stop(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Stop(id); });
}

QString IC_IInstrument::Continue(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Continue(id); });
}

QString IC_IInstrument::InstrumentFinder(int32_t id, int32_t value)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.InstrumentFinder(id, value); });
}

QString IC_IInstrument::SetAccessMode(int32_t, IS_Definitions::AccessMode, bool)
{
    return {};
}

QString IC_IInstrument::GetAccessMode(int32_t)
{
    return {};
}

QString IC_IInstrument::State(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.State(id); });
}

QString IC_IInstrument::GetRecoveryInfo(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.GetRecoveryInfo(id); });
}

QString IC_IInstrument::SetRecoveryInfo(int32_t id, const QString& text)
{
    // The server reads the text as 8-bit UTF-8, the form in which
    // GetRecoveryInfo gave it: a narrower form would change what it read.
    const QString eightBit = QString::fromUtf8(text.toUtf8());
    return Request(__LINE__,
                   [&](IS_InstrumentServer& server) { return server.SetRecoveryInfo(id, eightBit); });
}

QString IC_IInstrument::Unlock(int32_t id)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.Unlock(id); });
}

QString IC_IInstrument::LockFrontPanel(int32_t id, bool lock)
{
    return Request(__LINE__, [&](IS_InstrumentServer& server) { return server.LockFrontPanel(id, lock); });
}
