#include "CyclesLeaveNoTimer.h"
#include "FailingAllocationsScope.h"
#include "IS_FrameHeader.h"
#include "IS_ListenerServer.h"
#include "IS_ServiceReply.h"
#include "IS_SocketServer.h"
#include "IS_Status.h"

#include <QDir>
#include <QHostAddress>
#include <QSignalSpy>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int waitMs = 5000;

QByteArray Frame(int32_t word0, int32_t packetCode, int32_t word2, const QByteArray& body)
{
    IS_FrameHeader::Image image{};
    IS_FrameHeader{word0, packetCode, word2, static_cast<uint32_t>(body.size())}.ToImage(image);
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size())) +
           body;
}

// Every file descriptor of the process taken, and given back when the object
// goes: the soft limit is lowered so that taking them costs little.
class TakenDescriptors
{
public:
    TakenDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &kept);
        rlimit lowered = kept;
        lowered.rlim_cur = std::min<rlim_t>(kept.rlim_cur, 1024);
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int descriptor = open("/dev/null", O_RDONLY); descriptor >= 0;
             descriptor = open("/dev/null", O_RDONLY)) {
            taken.push_back(descriptor);
        }
    }
    ~TakenDescriptors()
    {
        for (const int descriptor : taken) {
            close(descriptor);
        }
        setrlimit(RLIMIT_NOFILE, &kept);
    }
    TakenDescriptors(const TakenDescriptors&) = delete;
    TakenDescriptors& operator=(const TakenDescriptors&) = delete;

private:
    rlimit kept{};
    std::vector<int> taken;
};

} // namespace

// A listener on a free loopback port, the server side of each connection
// and the bodies announced on it.
class SocketServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listener = std::make_unique<IS_ListenerServer>(QHostAddress::LocalHost, 0, 1, nullptr,
                                                       QStringLiteral("MorvaneServer"));
        ASSERT_TRUE(listener->isListening());
        QObject::connect(listener.get(), &IS_ListenerServer::sig_NewClientConnected,
                         [this](IS_SocketServer* socket) {
                             sockets.push_back(socket);
                             QObject::connect(socket, &IS_SocketServer::sig_NewIncomingRequest,
                                              [this](IS_SocketServer& from, qint64 length) {
                                                  EXPECT_EQ(length, from.Body().size());
                                                  bodies.push_back(from.Body());
                                                  words2.push_back(from.Word2());
                                              });
                         });
    }

    std::unique_ptr<QTcpSocket> Connect()
    {
        auto client = std::make_unique<QTcpSocket>();
        const size_t before = sockets.size();
        client->connectToHost(QHostAddress::LocalHost, listener->serverPort());
        EXPECT_TRUE(QTest::qWaitFor([&] { return sockets.size() > before; }, waitMs));
        return client;
    }

    bool WaitForBodies(size_t count)
    {
        return QTest::qWaitFor([&] { return bodies.size() >= count; }, waitMs);
    }

    // The reply frames a client has received whole, taken from it.
    static std::vector<std::pair<IS_FrameHeader, QByteArray>> Replies(QTcpSocket& client, size_t count)
    {
        std::vector<std::pair<IS_FrameHeader, QByteArray>> replies;
        QByteArray pending;
        (void)QTest::qWaitFor(
            [&] {
                pending += client.readAll();
                while (pending.size() >= 16) {
                    const IS_FrameHeader header =
                        IS_FrameHeader::FromImage(reinterpret_cast<const uint8_t*>(pending.constData()));
                    if (pending.size() < 16 + static_cast<qsizetype>(header.bodyLength)) {
                        break;
                    }
                    replies.emplace_back(header, pending.mid(16, header.bodyLength));
                    pending.remove(0, 16 + header.bodyLength);
                }
                return replies.size() >= count;
            },
            waitMs);
        return replies;
    }

    std::unique_ptr<IS_ListenerServer> listener;
    std::vector<IS_SocketServer*> sockets;
    std::vector<QByteArray> bodies;
    std::vector<int32_t> words2;
};

TEST(IS_FrameHeader, BigEndianWordsRoundTrip)
{
    IS_FrameHeader::Image image{};
    IS_FrameHeader{1, -1, 0x01020304, 0xA0B0C0D0u}.ToImage(image);
    const IS_FrameHeader::Image expected{0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF,
                                         1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0};
    EXPECT_EQ(image, expected);
    const IS_FrameHeader back = IS_FrameHeader::FromImage(image.data());
    EXPECT_EQ(back.word0, 1);
    EXPECT_EQ(back.packetCode, -1);
    EXPECT_EQ(back.word2, 0x01020304);
    EXPECT_EQ(back.bodyLength, 0xA0B0C0D0u);
}

TEST(IS_ServiceReply, BracketsInMessagesDoNotChangeTheReplyShape)
{
    const QString error = IS_ServiceReply::Error(static_cast<int32_t>(0x800A2202u), QStringLiteral("a]]["));
    EXPECT_TRUE(error.contains("status=-2146819582")) << error.toStdString();
    EXPECT_FALSE(error.contains("a]][")) << error.toStdString();
    EXPECT_TRUE(IS_ServiceReply::Value(QStringLiteral("12")).contains("msg=\"12\""));
}

TEST_F(SocketServerTest, FramesAreAnnouncedInOrderWithTheirBodies)
{
    auto client = Connect();
    client->write(Frame(0, 0, 7, "first") + Frame(0, 1, 8, QByteArray()) + Frame(1, 4, 9, "third"));
    ASSERT_TRUE(WaitForBodies(3));
    EXPECT_EQ(bodies, (std::vector<QByteArray>{"first", QByteArray(), "third"}));
    EXPECT_EQ(words2, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(sockets[0]->Word2(), 9);

    sockets[0]->SendReply("answer");
    const auto replies = Replies(*client, 1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].first.word0, 1);
    EXPECT_EQ(replies[0].first.packetCode, 0);
    EXPECT_EQ(replies[0].first.word2, 9);
    EXPECT_EQ(replies[0].second, "answer");
}

TEST_F(SocketServerTest, AHeaderInTwoPiecesIsReadWhenWhole)
{
    auto client = Connect();
    const QByteArray frame = Frame(0, -1, 3, "body");
    client->write(frame.left(10));
    client->flush();
    QTest::qWait(20);
    EXPECT_TRUE(bodies.empty());
    client->write(frame.mid(10, 8));
    client->flush();
    QTest::qWait(20);
    EXPECT_TRUE(bodies.empty());
    client->write(frame.mid(18));
    ASSERT_TRUE(WaitForBodies(1));
    EXPECT_EQ(bodies[0], "body");
}

TEST_F(SocketServerTest, MultiPacketFramesAreRefusedAndTheirBodiesSkipped)
{
    auto client = Connect();
    for (const int32_t packetCode : {2, 3}) {
        client->write(Frame(0, packetCode, 5, Frame(0, 0, 0, "not a header")) + Frame(0, 0, 6, "next"));
    }
    ASSERT_TRUE(WaitForBodies(2));
    EXPECT_EQ(bodies, (std::vector<QByteArray>{"next", "next"}));
    const auto replies = Replies(*client, 2);
    ASSERT_EQ(replies.size(), 2u);
    for (const auto& [header, body] : replies) {
        EXPECT_EQ(header.word2, 5);
        EXPECT_EQ(body,
                  IS_ServiceReply::Error(static_cast<int32_t>(IS_Status::MultiPacketRefused),
                                         QStringLiteral("Server can't Receive Multi-Packet in a Request"))
                      .toUtf8());
        EXPECT_TRUE(body.contains("-2146824191"));
    }
}

// A multi-packet header that announces more than the bound is refused with
// the refusal's text and status before the connection closes, whatever its
// packet code; the client learns why it was closed.
TEST_F(SocketServerTest, AMultiPacketHeaderOverTheBoundIsRefusedBeforeTheClose)
{
    for (const int32_t packetCode : {2, 3}) {
        SCOPED_TRACE(packetCode);
        auto client = Connect();
        IS_FrameHeader::Image image{};
        for (const uint32_t declared : {IS_SocketServer::MaxBodyLength + 1, 0xFFFFFFFFu}) {
            IS_FrameHeader{0, packetCode, 11, declared}.ToImage(image);
            client->write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
            // The close comes after the first header; the second one is
            // never read.
        }
        const auto replies = Replies(*client, 1);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].first.word2, 11);
        EXPECT_EQ(replies[0].first.packetCode, 0);
        EXPECT_EQ(replies[0].second,
                  IS_ServiceReply::Error(static_cast<int32_t>(IS_Status::MultiPacketRefused),
                                         QStringLiteral("Server can't Receive Multi-Packet in a Request"))
                      .toUtf8());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, waitMs));
        EXPECT_TRUE(bodies.empty());
    }
}

TEST_F(SocketServerTest, ABodyOverOneMebibyteClosesTheConnection)
{
    auto client = Connect();
    IS_FrameHeader::Image image{};
    IS_FrameHeader{0, 0, 0, IS_SocketServer::MaxBodyLength + 1}.ToImage(image);
    client->write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
    QSignalSpy closed(sockets[0], &IS_SocketServer::sig_ConnectionClosed);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() == 1; }, waitMs));
    EXPECT_TRUE(bodies.empty());

    // A body of exactly the bound is served.
    auto second = Connect();
    second->write(Frame(0, 0, 0, QByteArray(IS_SocketServer::MaxBodyLength, 'x')));
    ASSERT_TRUE(WaitForBodies(1));
    EXPECT_EQ(bodies[0].size(), static_cast<qsizetype>(IS_SocketServer::MaxBodyLength));
}

// A peer that trickles half a frame holds no one: another client's frames
// are announced meanwhile, and the trickled frame when it is whole.
TEST_F(SocketServerTest, ATricklingPeerHoldsNoOne)
{
    auto trickling = Connect();
    auto other = Connect();
    const QByteArray slow = Frame(0, 0, 1, "slow");
    trickling->write(slow.left(5));
    for (int k = 0; k < 20; ++k) {
        other->write(Frame(0, 0, 2, QByteArray::number(k)));
    }
    ASSERT_TRUE(WaitForBodies(20));
    EXPECT_EQ(bodies.back(), "19");
    trickling->write(slow.mid(5));
    ASSERT_TRUE(WaitForBodies(21));
    EXPECT_EQ(bodies.back(), "slow");
}

TEST_F(SocketServerTest, AfterStopAcceptingConnectionsAreClosed)
{
    listener->StopAccepting();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::UnconnectedState; }, waitMs));
    EXPECT_TRUE(sockets.empty());
}

// A client that leaves its replies unread is not read until they drain.
TEST_F(SocketServerTest, UnreadRepliesStopTheReading)
{
    auto client = Connect();
    client->setReadBufferSize(1);
    const QByteArray big(1 << 20, 'r');
    // More than the bound stays unsent whatever the kernel's buffers take.
    for (qint64 sent = 0; sent <= IS_SocketServer::MaxUnsentBytes + (qint64{16} << 20); sent += big.size()) {
        sockets[0]->SendReply(big);
    }
    client->write(Frame(0, 0, 0, "held"));
    client->flush();
    QTest::qWait(50);
    EXPECT_TRUE(bodies.empty());
    client->setReadBufferSize(0);
    (void)QTest::qWaitFor(
        [&] {
            client->readAll();
            return !bodies.empty();
        },
        waitMs);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], "held");
}

// A client that goes on sending requests while it leaves its replies unread
// fills the read buffer, whose end cuts a request; once it reads its replies
// every request is served, the cut one and those still in the kernel too.
TEST_F(SocketServerTest, RequestsHeldPastAFullReadBufferAreServedOnceRepliesDrain)
{
    auto client = Connect();
    client->setReadBufferSize(1);
    const QByteArray big(1 << 20, 'r');
    for (qint64 sent = 0; sent <= IS_SocketServer::MaxUnsentBytes + (qint64{16} << 20); sent += big.size()) {
        sockets[0]->SendReply(big);
    }
    const QByteArray request(100000, 'q');
    constexpr int32_t count = 30;
    for (int32_t k = 0; k < count; ++k) {
        client->write(Frame(0, 0, k, request));
    }
    const qint64 readBuffer = 2 * qint64{IS_SocketServer::MaxBodyLength};
    ASSERT_NE(0, readBuffer % (16 + request.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sockets[0]->bytesAvailable() >= readBuffer; }, waitMs));
    EXPECT_TRUE(bodies.empty());
    client->setReadBufferSize(0);
    (void)QTest::qWaitFor(
        [&] {
            client->readAll();
            return bodies.size() >= static_cast<size_t>(count);
        },
        waitMs);
    ASSERT_EQ(static_cast<size_t>(count), bodies.size());
    EXPECT_EQ(count - 1, words2.back());
    EXPECT_EQ(request, bodies.back());
}

// A client that shuts down its sending side behind its last request, as a
// script piping its requests into a connection does, still reads every
// reply: the end of its stream, which the socket takes as a close, comes
// after replies that are already on their way.
TEST_F(SocketServerTest, AClientThatEndsItsSendingGetsTheRepliesOfItsRequests)
{
    for (const int count : {1, 3, 20}) {
        SCOPED_TRACE(count);
        auto client = Connect();
        QObject::connect(sockets.back(), &IS_SocketServer::sig_NewIncomingRequest,
                         [](IS_SocketServer& from, qint64) { from.SendReply("re:" + from.Body()); });
        QByteArray frames;
        for (int k = 0; k < count; ++k) {
            frames += Frame(0, 0, k, QByteArray::number(k));
        }
        client->write(frames);
        ASSERT_TRUE(client->waitForBytesWritten(waitMs));
        ASSERT_EQ(0, ::shutdown(static_cast<int>(client->socketDescriptor()), SHUT_WR));
        const auto replies = Replies(*client, static_cast<size_t>(count));
        ASSERT_EQ(replies.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            EXPECT_EQ(replies[static_cast<size_t>(k)].first.word2, k);
            EXPECT_EQ(replies[static_cast<size_t>(k)].second, "re:" + QByteArray::number(k));
        }
    }
}

// A receiver that closes the socket while a request is announced ends the
// reading there, with the frames behind it unread. It deletes the socket
// later: Qt still uses a socket after the receivers of its ready-read
// notification return, so one deleted in their midst is used after it is
// freed (the communication server deletes its sockets later too).
TEST_F(SocketServerTest, AReceiverMayCloseTheSocket)
{
    auto client = Connect();
    const QPointer<IS_SocketServer> socket = sockets[0];
    QObject::connect(sockets[0], &IS_SocketServer::sig_NewIncomingRequest, [](IS_SocketServer& from, qint64) {
        from.abort();
        from.deleteLater();
    });
    client->write(Frame(0, 0, 0, "one") + Frame(0, 0, 0, "two"));
    ASSERT_TRUE(WaitForBodies(1));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.isNull(); }, waitMs));
    EXPECT_EQ(bodies.size(), 1u);
}

// A reading that runs out of memory closes its connection, and the exception
// stays in the socket: the client is not left waiting for a reply, nor does
// it take a later reply for the one it asked, and a new connection is
// served. The memory may run out in the request's service before its reply
// or between the reply's header and its body, or in the reader itself.
TEST_F(SocketServerTest, AReadingThatRunsOutOfMemoryClosesItsConnectionAndANewOneIsServed)
{
    enum class Failure
    {
        BeforeTheReply,
        AfterTheReplysHeader,
        InTheReader
    };
    struct Case
    {
        const char* name;
        Failure failure;
        std::vector<QByteArray> replies;
    };
    for (const Case& c : {Case{"before the reply", Failure::BeforeTheReply, {}},
                          Case{"after the reply's header", Failure::AfterTheReplysHeader, {}},
                          Case{"in the reader", Failure::InTheReader, {}}}) {
        SCOPED_TRACE(c.name);
        bodies.clear();
        bool fails = true;
        auto client = Connect();
        QObject::connect(sockets.back(), &IS_SocketServer::sig_NewIncomingRequest,
                         [&](IS_SocketServer& from, qint64) {
                             if (!std::exchange(fails, false)) {
                                 from.SendReply(from.Body());
                                 return;
                             }
                             if (c.failure == Failure::AfterTheReplysHeader) {
                                 IS_FrameHeader::Image image{};
                                 IS_FrameHeader{from.Word0(), 0, from.Word2(), 5}.ToImage(image);
                                 from.write(reinterpret_cast<const char*>(image.data()),
                                            static_cast<qint64>(image.size()));
                             }
                             throw std::bad_alloc();
                         });
        client->write(Frame(0, 0, 0, "first") + Frame(0, 0, 0, "second"));
        if (c.failure == Failure::InTheReader) {
            // The reader's first allocation on a socket is its watch of it.
            ASSERT_TRUE(client->waitForBytesWritten(waitMs));
            failing_allocations::failed = false;
            failing_allocations::failsAlone = true;
            failing_allocations::allocationsUntilFailure = 1;
        }
        QByteArray received;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                received += client->readAll();
                return client->state() == QAbstractSocket::UnconnectedState;
            },
            waitMs));
        failing_allocations::allocationsUntilFailure = 0;
        EXPECT_EQ(c.failure == Failure::InTheReader, failing_allocations::failed);
        received += client->readAll();
        std::vector<QByteArray> replies;
        for (qsizetype at = 0; received.size() - at >= 16;) {
            const IS_FrameHeader header =
                IS_FrameHeader::FromImage(reinterpret_cast<const uint8_t*>(received.constData() + at));
            ASSERT_LE(at + 16 + static_cast<qsizetype>(header.bodyLength), received.size()) << "a cut reply";
            replies.push_back(received.mid(at + 16, header.bodyLength));
            at += 16 + static_cast<qsizetype>(header.bodyLength);
        }
        EXPECT_EQ(replies, c.replies);

        auto again = Connect();
        QObject::connect(sockets.back(), &IS_SocketServer::sig_NewIncomingRequest,
                         [](IS_SocketServer& from, qint64) { from.SendReply(from.Body()); });
        again->write(Frame(0, 0, 0, "third"));
        const auto served = Replies(*again, 1);
        ASSERT_EQ(served.size(), 1u);
        EXPECT_EQ(served[0].second, "third");
    }
}

// A listener whose accept of a connection runs with one allocation failing,
// memory then coming back: the allocation numbered by failing (1 the first
// of the accept), none while it is 0.
class FailingAcceptListener : public IS_ListenerServer
{
public:
    using IS_ListenerServer::IS_ListenerServer;

    long failing = 0;
    bool reached = false;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const failing_allocations::FailingAllocations failure(failing, true);
        IS_ListenerServer::incomingConnection(descriptor);
        reached = failing_allocations::failed;
    }
};

// Whichever allocation of a connection's accept fails, the connection is
// announced or closed, its descriptor never left open, and the next
// connection is served. A listener that stopped accepting closes them all
// alike. The client is made on the system's sockets, so that no allocation
// of its own fails instead.
TEST_F(SocketServerTest, AnAcceptThatRunsOutOfMemoryClosesTheConnectionAndLeavesNoDescriptor)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "accepting");
        FailingAcceptListener failingListener(QHostAddress::LocalHost, 0, 1, nullptr,
                                              QStringLiteral("MorvaneServer"));
        ASSERT_TRUE(failingListener.isListening());
        if (stopped) {
            failingListener.StopAccepting();
        }
        std::vector<IS_SocketServer*> announced;
        QObject::connect(&failingListener, &IS_ListenerServer::sig_NewClientConnected,
                         [&](IS_SocketServer* socket) { announced.push_back(socket); });
        const auto openDescriptors = [] {
            return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .size();
        };
        const auto connectClient = [&] {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(failingListener.serverPort());
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(0, ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address));
            return client;
        };
        long closed = 0;
        for (long number = 1;; ++number) {
            SCOPED_TRACE("allocation " + std::to_string(number));
            const qsizetype descriptors = openDescriptors();
            failingListener.failing = number;
            const int client = connectClient();
            bool ended = false;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    char byte = 0;
                    ended = ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
                    return ended || !announced.empty();
                },
                waitMs));
            failingListener.failing = 0;
            ::close(client);
            if (ended) {
                ++closed;
                EXPECT_TRUE(announced.empty());
            } else {
                ASSERT_EQ(announced.size(), 1u);
                delete announced.back();
                announced.clear();
            }
            EXPECT_EQ(openDescriptors(), descriptors);

            const int again = connectClient();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    char byte = 0;
                    return stopped ? ::recv(again, &byte, 1, MSG_DONTWAIT) == 0 : !announced.empty();
                },
                waitMs));
            ::close(again);
            EXPECT_EQ(stopped, announced.empty());
            qDeleteAll(announced);
            announced.clear();
            if (!failingListener.reached) {
                break;
            }
        }
        EXPECT_LT(0, closed);
    }
}

// A connection that waits while the process has no descriptor left cannot be
// accepted; the listener takes it, and those after it, once descriptors are
// there again. While they are all taken, nothing here calls a virtual
// function, whose sanitizer check may want descriptors of its own.
TEST_F(SocketServerTest, ConnectionsAreAcceptedAgainOnceDescriptorsAreBack)
{
    int failedAccepts = 0;
    QObject::connect(listener.get(), &QTcpServer::acceptError, [&] { ++failedAccepts; });
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, listener->serverPort());
    {
        const TakenDescriptors taken;
        ASSERT_TRUE(QTest::qWaitFor([&] { return failedAccepts > 0; }, waitMs));
        EXPECT_TRUE(sockets.empty());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return sockets.size() == 1; }, waitMs));
    auto later = Connect();
    EXPECT_EQ(sockets.size(), 2u);
}

// A failed accept is taken up again from a timer; a listener deleted before
// that (the server's stop, as a restart of the server does) must not leave
// the timer under the thread's event dispatcher, one more each restart in a
// host that runs no event loop after it.
TEST(ListenerServerTest, AListenerDeletedBeforeItAcceptsAgainLeavesNoTimer)
{
    const auto cycle = [] {
        auto listener = std::make_unique<IS_ListenerServer>(QHostAddress::LocalHost, 0, 1, nullptr,
                                                            QStringLiteral("MorvaneServer"));
        ASSERT_TRUE(listener->isListening());
        bool failed = false;
        QObject::connect(listener.get(), &QTcpServer::acceptError, [&failed] { failed = true; });
        QTcpSocket early;
        early.connectToHost(QHostAddress::LocalHost, listener->serverPort());
        {
            const TakenDescriptors taken;
            ASSERT_TRUE(QTest::qWaitFor([&failed] { return failed; }, waitMs));
        }
        listener.reset();
    };
    ExpectCyclesLeaveNoTimer(cycle);
}
