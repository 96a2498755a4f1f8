#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class IS_ServerIdentity;
class MV_StatusEmitter;
class QUdpSocket;

// Answers the clients that look for servers by UDP: a request
// "Morvane Server5::<reply port>::<addresses>" gets the server's identity.
// The reply goes to the sender only, on its reply port: the address list of
// the request is read and logged, never used as destinations, so that no
// one can turn the server against a third host. Every pending datagram is
// handled, also after a refused one, a bounded number of them at each
// notification of the socket.
class IS_SearchListener : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxOldClients = 64;

    // Binds the identity's UDP port on its bind address; the client count
    // goes into every reply.
    IS_SearchListener(const IS_ServerIdentity& identity, std::function<int()> clientCount);
    ~IS_SearchListener() override;

    bool IsBound() const { return bound; }
    // The port the socket is bound to, 0 when it is not.
    quint16 Port() const;
    void Close();

public slots:
    void slot_processPendingDatagrams();

private slots:
    void slot_error(QAbstractSocket::SocketError error);

private:
    void Answer(const QByteArray& datagram, const QHostAddress& sender);
    QByteArray Reply() const;

    const IS_ServerIdentity& identity;
    std::function<int()> clientCount;
    std::unique_ptr<MV_StatusEmitter> emitter;
    std::unique_ptr<QUdpSocket> socket;
    bool bound = false;
    QStringList oldClients;
};
