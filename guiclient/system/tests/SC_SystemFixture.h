#pragma once

#include "ServerFixture.h"

#include <QString>
#include <QStringList>

class SC_SystemConfiguration;
class ScriptedInstrument;

// The GUI client's model over the in-process server with a simulated
// KX823 and JR596 (no waits), on free ports of 127.0.0.1: the option
// store and its log in a fresh base folder, the system configuration on
// the client library's server list. The local server is listed but not yet
// polled.
class SC_SystemFixture : public ServerFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The server's list of simulated instruments.
    virtual QByteArray SimulationText() const;

    static SC_SystemConfiguration& System();
    // Lists the local server and runs the poll that connects it.
    void StartLocal();
    // A scripted "KX996" of two channels on the server, known to the system
    // at the next server update.
    static ScriptedInstrument& AddScripted(int32_t serial);
    // Marks the servers changed and polls: a server update.
    static void UpdateServers();
    // The collector's pending messages since the last call.
    static QStringList CollectedLines();

private:
    QByteArray m_home;
};
