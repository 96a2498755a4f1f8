#include "IS_ListenerServer.h"

#include "IS_SocketServer.h"

#include <QTcpSocket>

IS_ListenerServer::IS_ListenerServer(const QHostAddress& address, quint16 port, int backlog, QObject* parent,
                                     const QString& objectName)
    : QTcpServer(parent)
{
    setObjectName(objectName);
    setMaxPendingConnections(backlog);
    listen(address, port);
}

void IS_ListenerServer::incomingConnection(qintptr descriptor)
{
    if (!accepting) {
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        refused.abort();
        return;
    }
    emit sig_NewClientConnected(new IS_SocketServer(descriptor, this));
}
