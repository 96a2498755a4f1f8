#include "FailingAllocationsScope.h"
#include "IS_Collector.h"
#include "IS_CommunicationServer.h"
#include "IS_Options.h"
#include "IS_SearchListener.h"
#include "IS_ServerIdentity.h"
#include "ServerFixture.h"

#include "Z_Property.h"
#include "Z_String.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A free loopback UDP port, never one of the defaults.
quint16 FreeUdpPort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

quint16 FreeTcpPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// Port options that name no port: numbers past 16 bits, whose low bits
// would name the free port given, and a negative one.
std::vector<QString> TextsNamingNoPort(quint16 free)
{
    return {QString::number(free + 65536), QString::number(free + 65536 * 3), QStringLiteral("-1")};
}

} // namespace

// A discovery listener on loopback and a client socket whose replies are
// read back.
class SearchListenerTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        port = FreeUdpPort();
        StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), port);
        StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
        StoreOption(QStringLiteral("Network/Ports/TCP"), 7001);
        identity = std::make_unique<IS_ServerIdentity>(QStringLiteral("4.17"), QStringLiteral("1.2"));
        listener = std::make_unique<IS_SearchListener>(*identity, [] { return 3; });
        ASSERT_TRUE(listener->IsBound());
        ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    }

    void TearDown() override
    {
        listener.reset();
        identity.reset();
        ServerFixture::TearDown();
    }

    void Send(const QByteArray& request) { client.writeDatagram(request, QHostAddress::LocalHost, port); }

    // The replies that arrive within a short wait.
    std::vector<QByteArray> Replies(size_t expected)
    {
        std::vector<QByteArray> replies;
        (void)QTest::qWaitFor(
            [&] {
                while (client.hasPendingDatagrams()) {
                    replies.push_back(client.receiveDatagram().data());
                }
                return replies.size() >= expected;
            },
            expected == 0 ? 100 : 5000);
        return replies;
    }

    QByteArray Request(const QString& addresses) const
    {
        return QStringLiteral("Morvane Server5::%1::%2").arg(client.localPort()).arg(addresses).toLatin1();
    }

    quint16 port = 0;
    std::unique_ptr<IS_ServerIdentity> identity;
    std::unique_ptr<IS_SearchListener> listener;
    QUdpSocket client;
};

TEST_F(SearchListenerTest, AValidRequestGetsTheIdentityAtTheSenderOnly)
{
    // The listed addresses are not destinations: only the sender is answered.
    Send(Request(QStringLiteral("10.9.9.9,127.0.0.1,")));
    const auto replies = Replies(1);
    ASSERT_EQ(replies.size(), 1u);
    const auto reply = Z_Property::FromText(replies[0].constData());
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(reply->Name().Data()), "Server identity");
    const auto value = [&](const char* key) {
        const Z_String* text = reply->StringChild(key, 1);
        return text == nullptr ? std::string("<none>") : std::string(text->Data());
    };
    EXPECT_EQ(value("Version"), "5");
    EXPECT_EQ(value("Address"), "127.0.0.1");
    EXPECT_EQ(value("TCP Port"), "7001");
    EXPECT_EQ(value("UDP Port"), std::to_string(port));
    EXPECT_EQ(value("Driver version"), "4.17");
    EXPECT_EQ(value("IODriver version"), "1.2");
    EXPECT_EQ(value("Clients connected"), "3");
    EXPECT_TRUE(Replies(0).empty());
}

// Old and unknown requests are refused without ending discovery: the valid
// request behind them is still answered.
TEST_F(SearchListenerTest, StrayDatagramsDoNotEndDiscovery)
{
    Send("Morvane Server::1::old-client");
    Send("Morvane Server::1::old-client");
    Send("morvane server5::1::");
    Send(QByteArray("Morvane Server5::1::\0tail", 25));
    Send(Request(QString()));
    const auto replies = Replies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(Replies(0).empty());
    const QStringList lines = TakeLines();
    EXPECT_EQ(Messages(lines, QStringLiteral("old version of client old-client")).size(), 1);
    EXPECT_EQ(Messages(lines, QStringLiteral("unknown request")).size(), 1);
}

// A reply port past 16 bits names no port: cut to its low bits it would
// send the identity to a port of the sender that nobody named. It is taken
// as a port text that is no number, and the send to it fails.
TEST_F(SearchListenerTest, AReplyPortPastSixteenBitsGetsNoReply)
{
    const std::vector<QString> texts = TextsNamingNoPort(client.localPort());
    for (const QString& reply : texts) {
        Send(QStringLiteral("Morvane Server5::%1::x").arg(reply).toLatin1());
    }
    // The datagrams are answered in order: the reply to the valid request
    // behind them comes after any reply to theirs.
    Send(Request(QString()));
    EXPECT_EQ(Replies(1).size(), 1u);
    EXPECT_TRUE(Replies(0).empty());
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Failed to send response")).size(), texts.size());
}

// A peer's request is its own text: the tabs and line feeds it holds, here
// around a whole line of the server's collector, stay inside the one line
// the listener logs of it, with the listener's name as its last field.
TEST_F(SearchListenerTest, ARequestCannotForgeALogLine)
{
    (void)TakeLines();
    const QByteArray forged = "\nI\t[2020-01-01 00:00:00.000]\tAdministrator logged in\tServer Collector\n";
    Send("x" + forged + "::1::peer\tforged");
    Send("Morvane Server::1::old" + forged);
    Send(Request(QString()));
    ASSERT_EQ(Replies(1).size(), 1u);
    QStringList raw;
    IS_Collector::instance()->TakeMessages(raw);
    QStringList lines;
    for (const QString& line : raw) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        lines << fields[0] + QLatin1Char(' ') + fields[2] + QLatin1Char('|') + fields[3];
    }
    const QString escaped =
        QStringLiteral("\\nI\\t[2020-01-01 00:00:00.000]\\tAdministrator logged in\\tServer Collector\\n");
    EXPECT_EQ(lines, (QStringList{QStringLiteral("E Received an unknown request from peer\\tforged (x%1)|"
                                                 "Communication broadcast manager")
                                      .arg(escaped),
                                  QStringLiteral("W Received a request from an old version of client old%1|"
                                                 "Communication broadcast manager")
                                      .arg(escaped)}));
}

// The listener answers from the host's event loop, where an exception let
// out ends the program: a request whose answer runs out of memory, at any
// of the listener's own allocations, goes unanswered alone, and the
// listener answers the next.
TEST_F(SearchListenerTest, ARequestWhoseAnswerRunsOutOfMemoryLetsNoExceptionOutAndTheNextIsAnswered)
{
    StoreOption(QStringLiteral("Network/LogIncomingRequest"), 1);
    IS_Options::instance()->Load();
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        // Loopback holds the datagram at the listener's socket once sent.
        Send(Request(QString()));
        bool thrown = false;
        bool reached = false;
        {
            failing_allocations::uncountedObject = "libQt6";
            const failing_allocations::FailingAllocations failure(number, true);
            try {
                listener->slot_processPendingDatagrams();
            } catch (...) {
                thrown = true;
            }
            reached = failing_allocations::failed;
            failing_allocations::uncountedObject = nullptr;
        }
        EXPECT_FALSE(thrown);
        // The reply to the first request, when it went out before the
        // failure, comes ahead of the reply to the next.
        Send(Request(QString()));
        const size_t replies = Replies(reached ? 1 : 2).size();
        EXPECT_LE(reached ? 1u : 2u, replies);
        EXPECT_GE(2u, replies);
        if (!reached) {
            break;
        }
    }
}

TEST_F(SearchListenerTest, OldClientTextsAreBounded)
{
    for (int k = 0; k < IS_SearchListener::MaxOldClients + 10; ++k) {
        Send(QStringLiteral("Morvane Server::1::client-%1").arg(k).toLatin1());
    }
    Send(Request(QString()));
    ASSERT_EQ(Replies(1).size(), 1u);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("old version of client")).size(),
              IS_SearchListener::MaxOldClients);
}

// A peer that sends requests faster than they are answered keeps the
// socket's queue full; the server's thread still turns its event loop
// meanwhile (here a timer ticks), so its other clients are served while
// the searches go on.
TEST_F(SearchListenerTest, ASearchFloodLeavesTheEventLoopTurning)
{
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t ownSize = sizeof own;
    ASSERT_EQ(0, ::bind(sender, reinterpret_cast<sockaddr*>(&own), sizeof own));
    ASSERT_EQ(0, ::getsockname(sender, reinterpret_cast<sockaddr*>(&own), &ownSize));
    // The replies go to the sender, which never reads them.
    const QByteArray request = QStringLiteral("Morvane Server5::%1::").arg(ntohs(own.sin_port)).toLatin1();
    sockaddr_in to = own;
    to.sin_port = htons(port);
    std::atomic<bool> stop{false};
    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!stop && std::chrono::steady_clock::now() < end) {
            ::sendto(sender, request.constData(), static_cast<size_t>(request.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ++sent;
        }
        flooding = false;
    });
    while (sent < 2000 && flooding) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int ticksWhileFlooding = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileFlooding += flooding ? 1 : 0; });
    ticker.start(10);
    (void)QTest::qWaitFor([&] { return ticksWhileFlooding >= 5 || !flooding; }, 5000);
    stop = true;
    flood.join();
    ::close(sender);
    EXPECT_GE(ticksWhileFlooding, 5);
}

// The option is read at each request: at 0 a valid request that is answered
// logs nothing, otherwise both its arrival and the reply are logged.
TEST_F(SearchListenerTest, ValidRequestsAreLoggedOnlyWhenTheOptionAsks)
{
    for (const int logRequests : {0, 1, 0}) {
        StoreOption(QStringLiteral("Network/LogIncomingRequest"), logRequests);
        IS_Options::instance()->Load();
        (void)TakeLines();
        Send(Request(QStringLiteral("10.9.9.9,")));
        ASSERT_EQ(Replies(1).size(), 1u);
        const QStringList lines = TakeLines();
        const QString port = QString::number(client.localPort());
        EXPECT_EQ(
            Messages(
                lines,
                QStringLiteral("Received valid incoming request from 10.9.9.9, (port to reply %1)").arg(port))
                .size(),
            logRequests);
        EXPECT_EQ(
            Messages(lines, QStringLiteral("Sent response to client 127.0.0.1 on port %1").arg(port)).size(),
            logRequests);
        EXPECT_TRUE(Messages(lines, QStringLiteral("Failed to send")).isEmpty());
    }
}

// The address list is the sender's text: a place marker in it ("%1") stays
// in the logged line as sent, instead of taking the reply port, which then
// leaves the line's own port field as "%2".
TEST_F(SearchListenerTest, AnAddressListHoldingAPlaceMarkerIsLoggedAsSent)
{
    StoreOption(QStringLiteral("Network/LogIncomingRequest"), 1);
    IS_Options::instance()->Load();
    (void)TakeLines();
    Send(Request(QStringLiteral("host%1,")));
    ASSERT_EQ(Replies(1).size(), 1u);
    const QString port = QString::number(client.localPort());
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Received valid incoming request from")),
              QStringList{QStringLiteral("Received valid incoming request from host%1, (port to reply ") +
                          port + QLatin1Char(')')});
}

// A port option that names no port leaves the listener unbound and says so,
// instead of listening where nobody looks while it reports the option's port.
TEST_F(ServerFixture, ListenersRefuseAPortOptionThatNamesNoPort)
{
    StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
    for (const QString& text : TextsNamingNoPort(FreeUdpPort())) {
        SCOPED_TRACE(text.toStdString());
        StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), text);
        IS_Options::instance()->Load();
        const IS_ServerIdentity identity(QStringLiteral("4.17"), QStringLiteral("1.2"));
        const IS_SearchListener listener(identity, [] { return 0; });
        EXPECT_FALSE(listener.IsBound());
    }
    StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    for (const QString& text : TextsNamingNoPort(FreeTcpPort())) {
        SCOPED_TRACE(text.toStdString());
        StoreOption(QStringLiteral("Network/Ports/TCP"), text);
        IS_Options::instance()->Load();
        IS_CommunicationServer server(QStringLiteral("4.17"), QStringLiteral("1.2"));
        (void)TakeLines();
        EXPECT_FALSE(server.Start().isEmpty());
        EXPECT_EQ(0, server.ListeningPort());
        EXPECT_EQ(Messages(TakeLines(), QStringLiteral("TCP Server cannot be started")).size(), 1);
    }
}

// A bind address is read as the address it spells: padding, short and
// zero-padded dotted forms and an IPv4-mapped IPv6 form name the address
// they stand for, so that every local address is told as the host's
// address, one address is told in its plain form, and an IPv4 address
// written in the IPv6 form is still listened on.
TEST_F(ServerFixture, TheIdentityTellsTheAddressABindTextSpells)
{
    struct Case
    {
        const char* text;
        const char* bound;
        const char* told;
    };
    const Case cases[] = {
        {"0.0.0.0", "0.0.0.0", "10.1.2.3"},
        {" 0.0.0.0 ", "0.0.0.0", "10.1.2.3"},
        {"0", "0.0.0.0", "10.1.2.3"},
        {"00.0.0.0", "0.0.0.0", "10.1.2.3"},
        {"::ffff:0.0.0.0", "0.0.0.0", "10.1.2.3"},
        {" 127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"127.1", "127.0.0.1", "127.0.0.1"},
        {"::ffff:127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"::1", "::1", "::1"},
    };
    StoreOption(QStringLiteral("Network/Ports/TCP"), 0);
    StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.text);
        StoreOption(QStringLiteral("Network/BindAddress"), QString::fromLatin1(item.text));
        IS_Options::instance()->Load();
        const IS_ServerIdentity identity(QStringLiteral("4.17"), QStringLiteral("1.2"));
        EXPECT_EQ(QString::fromLatin1(item.bound), identity.BindAddress());
        EXPECT_EQ(QString::fromLatin1(item.told), identity.Address());
    }
    // The mapped form of loopback is listened on, and a client reaches it.
    StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("::ffff:127.0.0.1"));
    IS_Options::instance()->Load();
    IS_CommunicationServer server(QStringLiteral("4.17"), QStringLiteral("1.2"));
    ASSERT_EQ(QString(), server.Start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.ListeningPort());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }, 5000));
}

// "::" binds every address as "0.0.0.0" does, of both families: the clients
// are told the host's address, not "::", where a client that connects
// reaches its own machine, and a client on either loopback reaches both
// listeners.
TEST_F(ServerFixture, EveryIPv6AddressBindsEveryAddressOfBothFamilies)
{
    QUdpSocket ipv6Probe;
    if (!ipv6Probe.bind(QHostAddress::LocalHostIPv6, 0)) {
        GTEST_SKIP() << "the IPv6 loopback address ::1 is not up";
    }
    ipv6Probe.close();
    StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("::"));
    StoreOption(QStringLiteral("Network/Ports/TCP"), 0);
    StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    IS_Options::instance()->Load();
    IS_CommunicationServer server(QStringLiteral("4.17"), QStringLiteral("1.2"));
    ASSERT_EQ(QString(), server.Start());
    EXPECT_EQ(QStringLiteral("10.1.2.3"), server.Identity().Address());
    const quint16 udpPort = server.Identity().UdpPort().toUShort();
    for (const QHostAddress& loopback :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(loopback.toString().toStdString());
        QTcpSocket tcp;
        tcp.connectToHost(loopback, server.ListeningPort());
        EXPECT_TRUE(QTest::qWaitFor([&] { return tcp.state() == QAbstractSocket::ConnectedState; }, 5000));
        QUdpSocket client;
        ASSERT_TRUE(client.bind(loopback, 0));
        client.writeDatagram(QStringLiteral("Morvane Server5::%1::").arg(client.localPort()).toLatin1(),
                             loopback, udpPort);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 5000));
    }
}

// Ports of 0 leave the choice to the system: the discovery reply and the
// identity tell the ports the listeners took, which a client reaches,
// instead of 0, where no client can connect.
TEST_F(ServerFixture, PortsTheSystemChoosesAreThePortsTold)
{
    StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
    StoreOption(QStringLiteral("Network/Ports/TCP"), 0);
    StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    IS_Options::instance()->Load();
    IS_CommunicationServer server(QStringLiteral("4.17"), QStringLiteral("1.2"));
    (void)TakeLines();
    ASSERT_EQ(QString(), server.Start());
    const quint16 tcpPort = server.ListeningPort();
    const QString udpText = server.Identity().UdpPort();
    ASSERT_NE(0, tcpPort);
    EXPECT_EQ(QString::number(tcpPort), server.Identity().TcpPort());
    const quint16 udpPort = udpText.toUShort();
    ASSERT_NE(0, udpPort) << udpText.toStdString();
    const QStringList lines = TakeLines();
    EXPECT_EQ(Messages(lines, QStringLiteral("(Port: %1)").arg(tcpPort)).size(), 1);
    EXPECT_EQ(Messages(lines, QStringLiteral("binded to port %1").arg(udpPort)).size(), 1);

    QUdpSocket client;
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    client.writeDatagram(QStringLiteral("Morvane Server5::%1::").arg(client.localPort()).toLatin1(),
                         QHostAddress::LocalHost, udpPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 5000));
    const auto reply = Z_Property::FromText(client.receiveDatagram().data().constData());
    ASSERT_TRUE(reply);
    const Z_String* told = reply->StringChild("TCP Port", 1);
    ASSERT_NE(nullptr, told);
    EXPECT_EQ(std::to_string(tcpPort), told->Data());
    const Z_String* toldUdp = reply->StringChild("UDP Port", 1);
    ASSERT_NE(nullptr, toldUdp);
    EXPECT_EQ(std::to_string(udpPort), toldUdp->Data());
    QTcpSocket tcp;
    tcp.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(told->Data())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tcp.state() == QAbstractSocket::ConnectedState; }, 5000));
}

// The server's sockets listen on this host's own addresses: a proxy the
// host's settings name for the program's sockets (a SOCKS proxy, which
// would take the binds over) must not stand between them and their
// clients. The client sockets of the test go without one.
TEST_F(ServerFixture, ListenersBindOnTheHostWhateverProxyTheProgramsSocketsHave)
{
    StoreOption(QStringLiteral("Network/BindAddress"), QStringLiteral("127.0.0.1"));
    StoreOption(QStringLiteral("Network/Ports/TCP"), 0);
    StoreOption(QStringLiteral("Network/Ports/UDPBroadcast"), 0);
    IS_Options::instance()->Load();
    struct ProxyScope
    {
        // A SOCKS proxy on a loopback port that nothing listens on.
        explicit ProxyScope(quint16 closed)
        {
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), closed));
        }
        ~ProxyScope() { QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy); }
        ProxyScope(const ProxyScope&) = delete;
        ProxyScope& operator=(const ProxyScope&) = delete;
    } const proxy(FreeTcpPort());
    IS_CommunicationServer server(QStringLiteral("4.17"), QStringLiteral("1.2"));
    EXPECT_EQ(QString(), server.Start());
    const quint16 tcpPort = server.ListeningPort();
    ASSERT_NE(0, tcpPort);
    const quint16 udpPort = server.Identity().UdpPort().toUShort();
    ASSERT_NE(0, udpPort);

    QUdpSocket client;
    client.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(client.bind(QHostAddress::LocalHost, 0));
    client.writeDatagram(QStringLiteral("Morvane Server5::%1::").arg(client.localPort()).toLatin1(),
                         QHostAddress::LocalHost, udpPort);
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.hasPendingDatagrams(); }, 5000)) << "no search reply";
    QTcpSocket tcp;
    tcp.setProxy(QNetworkProxy::NoProxy);
    tcp.connectToHost(QHostAddress::LocalHost, tcpPort);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tcp.state() == QAbstractSocket::ConnectedState; }, 5000));
}
