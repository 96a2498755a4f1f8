#include "IS_SearchListener.h"

#include "IS_Collector.h"
#include "IS_Options.h"
#include "IS_ServerIdentity.h"
#include "MV_StatusEmitter.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

#include <exception>
#include <optional>

namespace {

const QString magic = QStringLiteral("Morvane Server5");
const QString oldMagic = QStringLiteral("Morvane Server");

// The datagrams answered at one notification; those behind them wait for
// the next one, which comes at once while any is pending. A sender that
// keeps the queue full would otherwise hold the server's thread in the
// answering for as long as it sends, and no other client would be served.
constexpr int datagramsPerNotification = 64;

bool LogRequests()
{
    return IS_Options::instance()->Value(QStringLiteral("Network/LogIncomingRequest")).toInt() != 0;
}

} // namespace

IS_SearchListener::IS_SearchListener(const IS_ServerIdentity& identity, std::function<int()> clientCount)
    : identity(identity), clientCount(std::move(clientCount)),
      emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("Communication broadcast manager"))),
      socket(std::make_unique<QUdpSocket>())
{
    IS_Collector::instance()->AddSource(emitter.get(), MV_StatusCollector::Everything);
    // The searches come from this host's networks and are answered there: a
    // proxy the host's settings name for the program's sockets would take
    // the bind over, and asking the system's settings starts a thread that
    // a host at its limit of threads cannot have.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket.get(), &QUdpSocket::errorOccurred, this, &IS_SearchListener::slot_error);
    // A port option that names no port binds nothing, instead of the port
    // its low 16 bits make.
    const std::optional<quint16> port = IS_ServerIdentity::PortNumber(identity.UdpPort());
    bound = port && socket->bind(identity.ListenAddress(), *port,
                                 QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    if (bound) {
        connect(socket.get(), &QUdpSocket::readyRead, this, &IS_SearchListener::slot_processPendingDatagrams);
        emitter->Info(QStringLiteral("The broadcast listener UDP socket is binded to port %1").arg(Port()));
    } else {
        emitter->Error(QStringLiteral("Failed to bind the broadcast listener UDP socket to port %1")
                           .arg(identity.UdpPort()));
    }
}

IS_SearchListener::~IS_SearchListener() = default;

quint16 IS_SearchListener::Port() const
{
    return bound ? socket->localPort() : 0;
}

void IS_SearchListener::Close()
{
    socket->close();
}

void IS_SearchListener::slot_processPendingDatagrams()
{
    for (int answered = 0; answered < datagramsPerNotification && socket->hasPendingDatagrams(); ++answered) {
        // The notification comes from the host's event loop, where an
        // exception let out ends the program: a request whose answer runs
        // out of memory goes unanswered, as a send that fails, and the
        // requests behind it are answered.
        try {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            Answer(datagram.data(), datagram.senderAddress());
        } catch (const std::exception&) {
        }
    }
}

void IS_SearchListener::Answer(const QByteArray& datagram, const QHostAddress& sender)
{
    const qsizetype end = datagram.indexOf('\0');
    const QStringList fields =
        QString::fromLatin1(end < 0 ? datagram : datagram.left(end)).split(QStringLiteral("::"));
    const QString requestMagic = fields.value(0);
    // A number past 16 bits names no port, like a text that is no number:
    // its low bits would send the identity to a port nobody named.
    const quint16 replyPort = IS_ServerIdentity::PortNumber(fields.value(1)).value_or(0);
    const QString addresses = fields.value(2);
    if (requestMagic != magic) {
        if (requestMagic == oldMagic) {
            if (!oldClients.contains(addresses) && oldClients.size() < MaxOldClients) {
                oldClients.append(addresses);
                emitter->Warning(
                    QStringLiteral("Received a request from an old version of client %1").arg(addresses));
            }
        } else {
            emitter->Error(
                QStringLiteral("Received an unknown request from %1 (%2)").arg(addresses, requestMagic));
        }
        return;
    }
    const bool log = LogRequests();
    if (log) {
        // One substitution: a marker in the sender's text stays text.
        emitter->Info(QStringLiteral("Received valid incoming request from %1 (port to reply %2)")
                          .arg(addresses, QString::number(replyPort)));
    }
    QUdpSocket replySocket;
    replySocket.setProxy(QNetworkProxy::NoProxy);
    const QByteArray reply = Reply();
    const QString destination = sender.toString();
    if (replySocket.writeDatagram(reply, sender, replyPort) != reply.size()) {
        emitter->Error(QStringLiteral("Failed to send response to the request of client %1 on port %2")
                           .arg(destination)
                           .arg(replyPort));
    } else if (log) {
        emitter->Info(
            QStringLiteral("Sent response to client %1 on port %2").arg(destination).arg(replyPort));
    }
}

QByteArray IS_SearchListener::Reply() const
{
    Z_Property reply("Server identity");
    identity.AddTo(reply);
    reply.AddProperty("Clients connected", Z_String(QByteArray::number(clientCount()).constData()));
    Z_String text;
    reply.AsString(text);
    return QByteArray(text.Data());
}

void IS_SearchListener::slot_error(QAbstractSocket::SocketError)
{
    IS_Collector::instance()->Error(socket->errorString());
}
