#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_ServerIdentity.h"
#include "IS_CommunicationServer.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_RightsManager.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"
#include "ServerTestClient.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// An instrument that holds whoever fills its state on the host's thread
// just before the server reads who masters it.
class HeldStateInstrument : public ScriptedInstrument
{
public:
    using ScriptedInstrument::ScriptedInstrument;

    QDateTime StateTime() const override
    {
        if (hold && std::this_thread::get_id() == host) {
            hold();
        }
        return ScriptedInstrument::StateTime();
    }

    std::thread::id host;
    std::function<void()> hold;
};

} // namespace

// A host calls the instrument proxy from a thread of its own while the
// server's thread changes what those calls read: the network clients, their
// rights, the calibration queue.
class IC_HostThreadTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        port = StartServerOnLoopback();
        ASSERT_EQ(proxy.Connect(), QString());
        auto owned = std::make_unique<HeldStateInstrument>(ScriptedInstrument::IdentityOf(41));
        held = owned.get();
        server().AppendInstrument(std::move(owned));
        id = held->InstrumentId();
    }

    static IS_InstrumentServer& server() { return *IS_InstrumentServer::instance(); }

    // Asks the instrument's state through the proxy on a thread of its own,
    // runs the change on the test's thread (the server's) while that thread
    // is held just before it reads who masters the instrument, and gives the
    // state. The two sides pass the hold on with relaxed flags alone:
    // anything that orders them (a lock, an acquire) would also order the
    // accesses of the two sides for ThreadSanitizer and hide what is checked.
    // A change that waits for the host's call ends the hold once the host
    // has waited for it as long as given.
    QString StateWhile(const std::function<void()>& change,
                       std::optional<std::chrono::milliseconds> waitForChange = std::nullopt)
    {
        std::atomic<int> step = 0;
        held->hold = [&] {
            step.store(1, std::memory_order_relaxed);
            const auto start = std::chrono::steady_clock::now();
            while (step.load(std::memory_order_relaxed) != 2 &&
                   (!waitForChange || std::chrono::steady_clock::now() - start < *waitForChange)) {
                std::this_thread::yield();
            }
        };
        IC_IInstrument instrument(&proxy);
        QString reply;
        std::thread host([&] {
            held->host = std::this_thread::get_id();
            reply = instrument.State(id);
        });
        while (step.load(std::memory_order_relaxed) != 1) {
            std::this_thread::yield();
        }
        change();
        step.store(2, std::memory_order_relaxed);
        host.join();
        // A change that cleared the instruments deleted the held one.
        if (server().InstrumentAt(id) == held) {
            held->hold = nullptr;
        }
        return reply;
    }

    IC_IServer proxy{IC_ServerIdentity()};
    HeldStateInstrument* held = nullptr;
    int32_t id = -1;
    quint16 port = 0;
};

// The state asked on the host's thread walks the rights while the server's
// thread changes them.
TEST_F(IC_HostThreadTest, StateAskedFromAHostThreadWhileClientsComeAndGo)
{
    struct Case
    {
        const char* name;
        // On the server's thread before the host asks; gives a client.
        std::function<int32_t()> before;
        // On the server's thread while the host is held.
        std::function<void(int32_t)> during;
    };
    const Case cases[] = {
        {"a client registers", [] { return 0; },
         [](int32_t) { server().NewClient(QStringLiteral("10.0.0.7")); }},
        {"the master leaves",
         [this] {
             const int32_t client = server().NewClient(QStringLiteral("10.0.0.8"));
             EXPECT_TRUE(server().RightsManager().RequestControl(client, id));
             return client;
         },
         [](int32_t client) { server().ClientDisconnected(client); }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const int32_t client = entry.before();
        const QString reply = StateWhile([&] { entry.during(client); });
        EXPECT_TRUE(reply.contains(QStringLiteral("NO_RW_CLIENT"))) << reply.toStdString();
        EXPECT_EQ(0, server().RightsManager().MasterOf(id));
    }
}

// The state asked on the host's thread names the master's address while
// another network client connects in the server's thread.
TEST_F(IC_HostThreadTest, MasterNamedToAHostThreadWhileAnotherClientConnects)
{
    ServerTestClient master(port);
    const int32_t client = master.Register();
    ASSERT_GT(client, 0);
    ASSERT_TRUE(server().RightsManager().RequestControl(client, id));
    const IS_CommunicationServer& network = *server().CommunicationServer();
    const int sockets = network.SocketCount();
    std::unique_ptr<ServerTestClient> other;
    const QString reply = StateWhile([&] {
        other = std::make_unique<ServerTestClient>(port);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return network.SocketCount() > sockets; }, ServerTestClient::WaitMs));
    });
    EXPECT_TRUE(reply.contains(QStringLiteral("[clientMasterName=\"127.0.0.1\"]"))) << reply.toStdString();
    EXPECT_EQ(client, server().RightsManager().MasterOf(id));
}

// A calibration asked from the host's thread is queued for the server's
// thread, whose timer runs it as it runs one asked there.
TEST_F(IC_HostThreadTest, CalibrationAskedFromAHostThreadRuns)
{
    held->Scripted().supportsCalibration = true;
    IC_IInstrument instrument(&proxy);
    QString reply = QStringLiteral("none");
    std::thread host([&] { reply = instrument.Calibrate(id, false); });
    host.join();
    EXPECT_EQ(QString(), reply);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return held->Recorded().calls.contains(QStringLiteral("Calibrate 0")); },
                        ServerTestClient::WaitMs))
        << held->Recorded().calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(1, server().PendingCalibrations());
}

// A run asked from the host's thread keeps the client's command against
// the calibrations pending while the server's thread queues another one.
TEST_F(IC_HostThreadTest, RunFromAHostThreadWhileTheServerQueuesACalibration)
{
    ScriptedInstrument& other = ScriptedInstrument::AppendTo(server(), 42);
    other.Scripted().supportsCalibration = true;
    std::atomic<int> step = 0;
    held->Scripted().during = [&] {
        step.store(1, std::memory_order_relaxed);
        while (step.load(std::memory_order_relaxed) != 2) {
            std::this_thread::yield();
        }
    };
    IC_IInstrument instrument(&proxy);
    QString reply = QStringLiteral("none");
    std::thread host([&] { reply = instrument.Run(id, IS_Definitions::RunMode(2)); });
    while (step.load(std::memory_order_relaxed) != 1) {
        std::this_thread::yield();
    }
    EXPECT_EQ(QString(), server().Calibrate(other.InstrumentId(), false));
    step.store(2, std::memory_order_relaxed);
    host.join();
    held->Scripted().during = nullptr;
    EXPECT_EQ(QString(), reply);
    EXPECT_EQ(1, server().PendingCalibrations());
}

// The state asked on the host's thread reads its instrument while the
// server's thread restarts the server, which takes the instruments out and
// deletes them: the deletion waits for the reading, which is held until the
// restart is over or has waited a second for it.
TEST_F(IC_HostThreadTest, StateAskedFromAHostThreadWhileTheServerRestarts)
{
    const QString reply = StateWhile([] { server().Start(true); }, std::chrono::seconds(1));
    EXPECT_TRUE(reply.contains(QStringLiteral("instrumentState"))) << reply.toStdString();
    EXPECT_EQ(0, server().NbrInstruments(IS_Definitions::AllClasses));
}

// A host's thread asks the server proxy what the start sequence sets (the
// auto-store, whether the server runs) while the server's thread restarts
// the server. The two sides pass the turn on with relaxed flags alone, as
// in StateWhile.
TEST_F(IC_HostThreadTest, ServerAskedFromAHostThreadWhileTheServerRestarts)
{
    std::atomic<int> step = 0;
    QString connected = QStringLiteral("none");
    QString state;
    std::thread host([&] {
        step.store(1, std::memory_order_relaxed);
        while (step.load(std::memory_order_relaxed) != 2) {
            std::this_thread::yield();
        }
        IC_IServer other{IC_ServerIdentity()};
        connected = other.Connect();
        state = proxy.AutoStoreState();
    });
    while (step.load(std::memory_order_relaxed) != 1) {
        std::this_thread::yield();
    }
    server().Start(true);
    step.store(2, std::memory_order_relaxed);
    host.join();
    EXPECT_EQ(QString(), connected);
    EXPECT_TRUE(state.contains(QStringLiteral("Storage State Machine is not ready."))) << state.toStdString();
}
