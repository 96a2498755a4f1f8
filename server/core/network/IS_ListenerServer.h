#pragma once

#include <QHostAddress>
#include <QTcpServer>

class IS_SocketServer;

// Listens for the clients' TCP connections and makes one socket for each
// while it accepts; a connection that comes after StopAccepting is closed.
class IS_ListenerServer : public QTcpServer
{
    Q_OBJECT

public:
    IS_ListenerServer(const QHostAddress& address, quint16 port, int backlog, QObject* parent,
                      const QString& objectName);

    void StopAccepting() { accepting = false; }

signals:
    void sig_NewClientConnected(IS_SocketServer* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool accepting = true;
};
