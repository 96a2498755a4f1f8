#include "IS_ListenerServer.h"

#include "IS_SocketServer.h"

#include <QNetworkProxy>
#include <QTimer>

#include <unistd.h>

#include <new>

namespace {

// How long the listener waits before it accepts again after an accept that
// failed, for want of descriptors or memory as a rule.
constexpr int acceptRetryMs = 100;

} // namespace

IS_ListenerServer::IS_ListenerServer(const QHostAddress& address, quint16 port, int backlog, QObject* parent,
                                     const QString& objectName)
    : QTcpServer(parent)
{
    setObjectName(objectName);
    setMaxPendingConnections(backlog);
    // A failed accept stops the accepting for good; the listener takes it up
    // again a little later, so that clients are served once the resources
    // are back, and does not spin on the failure meanwhile. The timer is the
    // listener's own: one made for each failure would outlive a listener the
    // server's stop deleted before it fired.
    auto* retry = new QTimer(this);
    retry->setSingleShot(true);
    retry->setInterval(acceptRetryMs);
    connect(retry, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
    // Joined by name, so that the failure runs none of this library's code:
    // it comes when the process may have no descriptor left, and the
    // sanitizer of a checking build needs one to check a call's object.
    connect(this, SIGNAL(acceptError(QAbstractSocket::SocketError)), retry, SLOT(start()));
    // The clients reach the server on this host's own addresses, as the
    // search listener tells them.
    setProxy(QNetworkProxy::NoProxy);
    listen(address, port);
}

void IS_ListenerServer::incomingConnection(qintptr descriptor)
{
    if (!accepting) {
        // Closed as it came, with nothing made for it: a socket that ran out
        // of memory would leave the descriptor open for good, and its client
        // waiting on a server that stopped.
        ::close(static_cast<int>(descriptor));
        return;
    }
    // A connection whose socket runs out of memory is closed, and the
    // exception stays here: its descriptor would otherwise stay open for
    // good and its client wait for replies that never come.
    IS_SocketServer* socket = nullptr;
    try {
        socket = new IS_SocketServer(this);
        socket->Attach(descriptor);
    } catch (const std::bad_alloc&) {
        const bool held = socket != nullptr && socket->socketDescriptor() == descriptor;
        delete socket;
        if (!held) {
            ::close(static_cast<int>(descriptor));
        }
        return;
    }
    try {
        emit sig_NewClientConnected(socket);
    } catch (const std::bad_alloc&) {
        // Not listed by the receiver that ran out of memory: no one would
        // serve it.
        delete socket;
    }
}
