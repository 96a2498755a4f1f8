#include "IC_IServer.h"

#include "IC_ProxyReply.h"
#include "IS_InstrumentServer.h"
#include "Z_Property.h"

IC_IServer::IC_IServer(const IC_ServerIdentity& identity) : m_identity(identity) {}

IC_IServer::~IC_IServer() = default;

QString IC_IServer::Connect()
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        // A proxy stays bound after a start that failed: its next connection
        // starts the server again instead of reporting one that never ran.
        if (m_server == nullptr) {
            if (m_identity.Name().toLower() != QStringLiteral("local"))
                return IC_ProxyReply::UnsupportedAddress();
            m_server = IS_InstrumentServer::instance();
        }
        return m_server->IsStarted() ? QString() : Start(false);
    });
}

QString IC_IServer::Disconnect()
{
    return {};
}

bool IC_IServer::LocalServerExists()
{
    return IS_InstrumentServer::exists();
}

QString IC_IServer::Start(bool restart)
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        m_server->Start(restart);
        return QString();
    });
}

QString IC_IServer::NbrInstruments(int32_t& count, IS_Definitions::Class instrumentClass) const
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        if (m_server == nullptr)
            return IC_ProxyReply::NotConnected();
        count = m_server->NbrInstruments(instrumentClass);
        return QString();
    });
}

QString IC_IServer::SystemConfiguration()
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        return m_server == nullptr ? IC_ProxyReply::NotConnected() : m_server->SystemConfiguration();
    });
}

QString IC_IServer::InstrumentsState(const QStringList& ids)
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        if (m_server == nullptr)
            return IC_ProxyReply::NotConnected();
        Z_Property response(Z_String("Response"));
        const QString reply = m_server->InstrumentsState(0, ids, response);
        if (!reply.isEmpty())
            return reply;
        const Z_Property* states = response.Property(Z_String("instrumentsState"), -1);
        if (states == nullptr)
            return QString();
        // The server writes the texts of its trees as UTF-8.
        Z_String text;
        return QString::fromUtf8(states->AsString(text).Data());
    });
}

QString IC_IServer::AutoStoreActivate(const QStringList& ids)
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        return m_server == nullptr ? IC_ProxyReply::NotConnected() : m_server->AutoStoreActivate(ids);
    });
}

QString IC_IServer::AutoStoreSetParameters(int32_t blocks, IS_Definitions::StorageMode mode)
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        return m_server == nullptr ? IC_ProxyReply::NotConnected()
                                   : m_server->AutoStoreSetParameters(blocks, mode);
    });
}

QString IC_IServer::AutoStoreDesactivate(const QStringList&)
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        return m_server == nullptr ? IC_ProxyReply::NotConnected() : m_server->AutoStoreDesactivate();
    });
}

QString IC_IServer::AutoStoreState()
{
    return IC_ProxyReply::Guarded(__FILE__, __LINE__, [&] {
        return m_server == nullptr ? IC_ProxyReply::NotConnected() : m_server->AutoStoreState();
    });
}
