#include "IS_SocketServer.h"

#include "IS_ServiceReply.h"
#include "IS_Status.h"

#include <QPointer>
#include <QScopeGuard>

#include <new>

IS_SocketServer::IS_SocketServer(QObject* parent) : QTcpSocket(parent)
{
    // Room for one whole frame and the next header: the kernel holds the
    // rest until the reader has taken what it has.
    setReadBufferSize(2 * qint64{MaxBodyLength});
    connect(this, &QTcpSocket::readyRead, this, &IS_SocketServer::slot_ReadIncomingData);
    connect(this, &QTcpSocket::bytesWritten, this, &IS_SocketServer::slot_ReadIncomingData);
    connect(this, &QTcpSocket::disconnected, this, &IS_SocketServer::slot_ConnectionClosed);
    connect(this, &QTcpSocket::errorOccurred, this, &IS_SocketServer::slot_ConnectionError);
}

void IS_SocketServer::Attach(qintptr descriptor)
{
    setSocketDescriptor(descriptor);
    // Requests and replies alternate: a reply's last segment must not wait
    // for the peer's acknowledgement.
    setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

IS_SocketServer::~IS_SocketServer()
{
    disconnect(this, nullptr, this, nullptr);
    abort();
}

void IS_SocketServer::slot_ReadIncomingData()
{
    // The reading under way goes on with the frames behind once its
    // request is served.
    if (reading) {
        return;
    }
    QPointer<IS_SocketServer> alive;
    bool watched = false;
    try {
        alive = this;
        watched = true;
        ReadFrames(alive);
    } catch (const std::bad_alloc&) {
        // A reading that ran out of memory, in its request's service or in
        // the reader itself, may have left a reply unsent or cut: the client
        // would wait for it, or take the next reply for it. Let out into
        // the event loop, the exception would also leave the socket without
        // a read notification for good. The connection closes instead: the
        // client learns that its request failed, and a new connection is
        // served.
        if (!watched || alive) {
            abort();
        }
    }
}

void IS_SocketServer::ReadFrames(const QPointer<IS_SocketServer>& alive)
{
    reading = true;
    ++holds;
    const auto done = qScopeGuard([&] {
        if (alive) {
            reading = false;
            Release();
        }
    });
    while (state() == QAbstractSocket::ConnectedState && bytesToWrite() <= MaxUnsentBytes) {
        const bool progressed = bytesToSkip > 0 ? SkipRefusedBody()
                                : headerPending ? ReadHeader()
                                                : ReadBody();
        if (!progressed) {
            // The replies go to the system before the slot returns: a peer
            // that ends its sending behind its last request is taken as gone
            // at the next notification, which would drop the replies still
            // waiting for the socket to be writable.
            if (alive) {
                flush();
            }
            return;
        }
    }
}

bool IS_SocketServer::ReadHeader()
{
    if (!TakeAvailable(headerBytes, static_cast<qsizetype>(IS_FrameHeader::Size))) {
        return false;
    }
    header = IS_FrameHeader::FromImage(reinterpret_cast<const uint8_t*>(headerBytes.constData()));
    headerBytes.clear();
    if (header.IsMultiPacket()) {
        // Refused whatever it announces: a client whose first packet is over
        // the bound learns why its connection closes, as the close below
        // sends the refusal first.
        SendReply(IS_ServiceReply::Error(static_cast<int32_t>(IS_Status::MultiPacketRefused),
                                         QStringLiteral("Server can't Receive Multi-Packet in a Request"))
                      .toUtf8());
        if (header.bodyLength <= MaxBodyLength) {
            bytesToSkip = header.bodyLength;
            return true;
        }
    }
    if (header.bodyLength > MaxBodyLength) {
        disconnectFromHost();
        return false;
    }
    headerPending = false;
    return true;
}

bool IS_SocketServer::ReadBody()
{
    if (!TakeAvailable(body, static_cast<qsizetype>(header.bodyLength))) {
        return false;
    }
    headerPending = true;
    const QPointer<IS_SocketServer> alive(this);
    emit sig_NewIncomingRequest(*this, static_cast<qint64>(body.size()));
    if (!alive) {
        return false;
    }
    body.clear();
    return true;
}

bool IS_SocketServer::TakeAvailable(QByteArray& bytes, qsizetype whole)
{
    // The socket reads no more into a full buffer until it is read from:
    // a cut frame left in it would keep it full for good once the reading
    // paused for unsent replies had let it fill up.
    if (bytes.size() < whole) {
        bytes += read(static_cast<qint64>(whole - bytes.size()));
    }
    return bytes.size() == whole;
}

bool IS_SocketServer::SkipRefusedBody()
{
    const qint64 skipped = skip(bytesToSkip);
    if (skipped <= 0) {
        return false;
    }
    bytesToSkip -= skipped;
    return true;
}

void IS_SocketServer::SendReply(const QByteArray& reply)
{
    // A socket closed while its request was served has no one to answer.
    if (!isOpen()) {
        return;
    }
    const IS_FrameHeader replyHeader{header.word0, 0, header.word2, static_cast<uint32_t>(reply.size())};
    IS_FrameHeader::Image image{};
    replyHeader.ToImage(image);
    write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    write(reply);
}

void IS_SocketServer::Discard()
{
    if (holds > 0) {
        // Out of its listener, which the network's end deletes with the
        // sockets it made: the read or announcement under way goes on with
        // this socket.
        setParent(nullptr);
        discarded = true;
        return;
    }
    deleteLater();
}

void IS_SocketServer::Release()
{
    if (--holds > 0 || !discarded) {
        return;
    }
    // Out of memory the socket stays, unlisted and closed: the hold ends
    // where no exception may leave.
    try {
        deleteLater();
    } catch (const std::bad_alloc&) {
    }
}

void IS_SocketServer::AnnounceLoss(void (IS_SocketServer::*loss)(IS_SocketServer*))
{
    // A receiver's leave may run event loops that delete what was discarded
    // in them (a host's box when a client goes, after a restart it asked
    // took this socket out): the socket waits for the announcement's end.
    ++holds;
    const auto done = qScopeGuard([this] { Release(); });
    (this->*loss)(this);
}

void IS_SocketServer::CloseSocket()
{
    emit sig_CloseSocket(this);
}

void IS_SocketServer::slot_ConnectionClosed()
{
    AnnounceLoss(&IS_SocketServer::sig_ConnectionClosed);
}

void IS_SocketServer::slot_ConnectionError(QAbstractSocket::SocketError)
{
    AnnounceLoss(&IS_SocketServer::sig_CloseSocket);
}
