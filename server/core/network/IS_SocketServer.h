#pragma once

#include "IS_FrameHeader.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpSocket>

#include <cstdint>

// One accepted TCP connection: cuts the incoming bytes into frames and
// announces each whole request, and writes reply frames. It never waits for
// data: a peer that sends slowly is served when its bytes are there, so it
// holds no one else. A body over MaxBodyLength closes the connection; while
// the peer leaves more than MaxUnsentBytes of replies unread, nothing more
// is read from it.
class IS_SocketServer : public QTcpSocket
{
    Q_OBJECT

public:
    static constexpr uint32_t MaxBodyLength = 1u << 20;
    static constexpr qint64 MaxUnsentBytes = qint64{64} << 20;

    explicit IS_SocketServer(QObject* parent);
    // Takes the accepted connection's descriptor. One that runs out of
    // memory may leave it to the caller: the socket holds it once its
    // socketDescriptor gives it.
    void Attach(qintptr descriptor);
    ~IS_SocketServer() override;

    int32_t ClientId() const { return clientId; }
    void SetClientId(int32_t id) { clientId = id; }
    bool IsAsynchronous() const { return asynchronous; }
    void SetSynchronous() { asynchronous = false; }
    // The last header's words 0 and 2.
    int32_t Word0() const { return header.word0; }
    int32_t Word2() const { return header.word2; }
    // The body of the request being announced.
    const QByteArray& Body() const { return body; }

    // Writes one reply frame: words 0 and 2 of the last request, packet
    // code 0, the body's length and the body.
    void SendReply(const QByteArray& reply);
    void CloseSocket();
    // Deletes the socket later: once the request being served, or the
    // announcement of its loss, is done with it, when there is one (its
    // receiver may run an event loop, which would delete the socket under
    // it).
    void Discard();

signals:
    void sig_NewIncomingRequest(IS_SocketServer& socket, qint64 length);
    void sig_CloseSocket(IS_SocketServer* socket);
    void sig_ConnectionClosed(IS_SocketServer* socket);

private slots:
    void slot_ReadIncomingData();
    void slot_ConnectionClosed();
    void slot_ConnectionError(QAbstractSocket::SocketError error);

private:
    // Reads and announces the frames there are; alive watches the socket,
    // which a receiver of a request may delete.
    void ReadFrames(const QPointer<IS_SocketServer>& alive);
    // One step of the reader: whether it took bytes and may go on.
    bool ReadHeader();
    bool ReadBody();
    bool SkipRefusedBody();
    // Adds what the socket holds of the rest of a part of the given size;
    // true once the part is whole.
    bool TakeAvailable(QByteArray& bytes, qsizetype whole);
    // Emits the loss the system's socket code reports; that code goes on
    // with the socket once the receivers return.
    void AnnounceLoss(void (IS_SocketServer::*loss)(IS_SocketServer*));
    // Ends a hold: the last one deletes a socket discarded meanwhile.
    void Release();

    int32_t clientId = 0;
    bool asynchronous = true;
    bool headerPending = true;
    // Set while a frame is read and served: a receiver of the request may
    // run an event loop, whose notifications must not read the frames
    // behind into the one being served.
    bool reading = false;
    // The readings and loss announcements under way, which a receiver's
    // Discard must not delete the socket under.
    int32_t holds = 0;
    bool discarded = false;
    IS_FrameHeader header{};
    // The part of the next header and of the body that has come so far.
    QByteArray headerBytes;
    QByteArray body;
    // The bytes of a refused multi-packet body still to be dropped.
    qint64 bytesToSkip = 0;
};
