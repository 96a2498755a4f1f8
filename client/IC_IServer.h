#pragma once

#include "IC_ServerIdentity.h"
#include "IS_Definitions.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class IS_InstrumentServer;

// The proxy of one instrument server. Only the in-process server ("local")
// is reached: its services are called directly in the caller's thread and
// their reply texts come back unchanged; no exception leaves an operation.
class IC_IServer
{
public:
    explicit IC_IServer(const IC_ServerIdentity& identity);
    IC_IServer(const IC_IServer& other) = default;
    IC_IServer& operator=(const IC_IServer& other) = default;
    virtual ~IC_IServer();

    // Binds the proxy to the in-process server, making and starting it on
    // the first connection of the process.
    virtual QString Connect();
    // The binding stays.
    virtual QString Disconnect();
    // Whether a proxy of the process has made the in-process server, which
    // then lives, with its timers and sockets, until the process ends.
    static bool LocalServerExists();
    bool ConnectionIsValid() const { return true; }
    IC_ServerIdentity identity() const { return m_identity; }
    int32_t ClientIdentifier() const { return m_clientIdentifier; }
    IS_InstrumentServer* Server() const { return m_server; }

    QString NbrInstruments(int32_t& count, IS_Definitions::Class instrumentClass) const;
    QString SystemConfiguration();
    QString InstrumentsState(const QStringList& ids);
    QString AutoStoreActivate(const QStringList& ids);
    QString AutoStoreSetParameters(int32_t blocks, IS_Definitions::StorageMode mode);
    QString AutoStoreDesactivate(const QStringList& ids);
    QString AutoStoreState();

private:
    QString Start(bool restart);

    IC_ServerIdentity m_identity;
    int32_t m_clientIdentifier = 0;
    IS_InstrumentServer* m_server = nullptr;
};
