// A plug-in of a host that loads the instrument client library at run time:
// it connects a proxy to the in-process server, which makes and starts the
// server on the first connection of the process, and is unloaded again by
// its host.
#include "IC_IServer.h"
#include "IC_ServerIdentity.h"

#include <QString>

#include <cstdio>

// Connects a proxy to "local": 0 when the connection answered no error.
// serverExisted tells whether a proxy of the process had made the server
// before.
extern "C" __attribute__((visibility("default"))) int MvISl5LocalServerPluginConnect(int* serverExisted)
{
    *serverExisted = IC_IServer::LocalServerExists() ? 1 : 0;
    IC_IServer proxy{IC_ServerIdentity()};
    const QString reply = proxy.Connect();
    if (!reply.isEmpty()) {
        std::printf("the connection answered: %s\n", reply.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
