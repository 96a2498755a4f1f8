#include "ChildTempFolder.h"
#include "HostLookupHold.h"
#include "IC_IInstrument.h"
#include "IC_IServer.h"
#include "IC_ServerIdentity.h"
#include "IS_Definitions.h"
#include "IviBenchStore.h"
#include "IviScopeDriver.h"
#include "IviScopeHome.h"
#include "IviSimulation.h"
#include "MvISl5.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The client library over its own in-process server, whose only
// instruments are the scopes "IviScope/LogicalNames" lists: the bench's
// four and a name the store lacks. The server in libMvISl5.so loads the
// stand-in's libraries from its own folder, where the build puts them;
// this program links the same engine to read the scopes. The host look-up
// answers from a table, so no name goes to DNS.
class MvISl5IviScopeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartScopeServer(IviBenchStore, {"Scope__0101,2", "Vornell__0202,2", "Unknown__0909,2",
                                                     "Tek__0303,2", "NoHost__0404,2"}));
        m_started = true;
        IC_ServerIdentity identity;
        ASSERT_EQ(MvIC_ServerID(0, &identity), MVIC_SUCCESS);
        m_server = std::make_unique<IC_IServer>(identity);
        ASSERT_EQ(m_server->Connect(), QString());
        m_instrument = std::make_unique<IC_IInstrument>(m_server.get());
    }
    void TearDown() override
    {
        m_instrument.reset();
        m_server.reset();
        if (m_started) {
            EndScopeServer();
        }
    }

    QString Attribute(int32_t id, const QString& name)
    {
        QStringList values;
        m_instrument->GetAttrValues(id, {name}, values);
        return values.value(0);
    }

    HostLookupHold m_hosts{"bench",
                           {{"bench", {"127.0.0.1"}},
                            {"127.0.0.1", {"127.0.0.1"}},
                            {"192.168.5.17", {"192.168.5.17"}},
                            {"192.168.5.18", {"192.168.5.18"}},
                            {"192.168.5.19", {"192.168.5.19"}}}};
    std::unique_ptr<IC_IServer> m_server;
    std::unique_ptr<IC_IInstrument> m_instrument;
    bool m_started = false;
};

TEST_F(MvISl5IviScopeTest, ListedScopesServeTheirAttributesThroughTheProxies)
{
    int32_t count = 0;
    EXPECT_EQ(m_server->NbrInstruments(count, IS_Definitions::IviScopeClass), QString());
    ASSERT_EQ(count, 3);
    EXPECT_EQ(m_server->NbrInstruments(count, IS_Definitions::AllClasses), QString());
    EXPECT_EQ(count, 3);
    // The sessions of the unknown name and of the scope without an address
    // are not kept.
    EXPECT_EQ(IviSimulation::OpenSessions(), 3);

    // In the order of the list, each by its maker.
    struct Listed
    {
        const char* model;
        const char* serial;
    };
    const Listed listed[] = {{"G104", "101"}, {"VS104", "202"}, {"DPO7104", "303"}};
    for (int32_t id = 0; id < 3; ++id) {
        const QString identity = m_instrument->Identity(id);
        for (const QString& field :
             {QStringLiteral("[model=\"%1\"]").arg(QLatin1String(listed[id].model)),
              QStringLiteral("[sn=%1]").arg(QLatin1String(listed[id].serial)), QStringLiteral("[class=5]")}) {
            EXPECT_TRUE(identity.contains(field)) << field.toStdString() << "\n" << identity.toStdString();
        }
    }

    // The generic scope: its attribute list, values and ranges.
    QStringList names;
    m_instrument->AttributesList(0, names);
    for (const char* name : {"chFullScale", "chCoupling", "chOffset", "mode"}) {
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    }
    EXPECT_FALSE(names.contains(QStringLiteral("trThres2")));
    QStringList ranges;
    // The engine's discrete tables of texts and of numbers, and its ranges.
    m_instrument->GetAttrRanges(
        0, {QStringLiteral("<ch2>chCoupling"), QStringLiteral("<ch2>chFullScale"), QStringLiteral("samples")},
        ranges);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_TRUE(ranges[0].contains(QStringLiteral("[3=\"GND\"]"))) << ranges[0].toStdString();
    EXPECT_TRUE(ranges[1].contains(QStringLiteral("[rangeType=\"discrete\"]"))) << ranges[1].toStdString();
    EXPECT_TRUE(ranges[1].contains(QStringLiteral("[8=\"2.000000000000000e+00\"]")))
        << ranges[1].toStdString();
    EXPECT_TRUE(ranges[2].contains(QStringLiteral("[rangeType=\"ranges\"]"))) << ranges[2].toStdString();
    EXPECT_TRUE(ranges[2].contains(QStringLiteral("[max=10000000.]"))) << ranges[2].toStdString();

    m_instrument->SetAttrValues(0, {QStringLiteral("<ch2>chCoupling")}, {QStringLiteral("gnd")});
    EXPECT_EQ(Attribute(0, QStringLiteral("<ch2>chCoupling")).toUpper(), QStringLiteral("GND"));
    EXPECT_EQ(IviSimulation::AttributeText("Scope__0101", IVISIM_ATTR_VERTICAL_COUPLING, "CH2"), "2");
    m_instrument->SetAttrValues(0, {QStringLiteral("<ch3>chFullScale")}, {QStringLiteral("2")});
    EXPECT_EQ(Attribute(0, QStringLiteral("<ch3>chFullScale")).toDouble(), 2.0);
    EXPECT_EQ(std::stod(IviSimulation::AttributeText("Scope__0101", IVISIM_ATTR_VERTICAL_RANGE, "CH3")), 2.0);

    // Neither the continuous nor the sequence mode: the scope's own status.
    for (const int32_t mode : {0, 6}) {
        EXPECT_TRUE(m_instrument->Run(0, IS_Definitions::RunMode(mode))
                        .contains(QString::number(static_cast<int32_t>(0x800A210Au))))
            << mode;
    }

    // The Tektronix scope's front panel, locked at the start.
    EXPECT_TRUE(IviSimulation::FrontPanelLocked("Tek__0303"));
    m_instrument->LockFrontPanel(2, false);
    EXPECT_FALSE(IviSimulation::FrontPanelLocked("Tek__0303"));
    m_instrument->LockFrontPanel(2, true);
    EXPECT_TRUE(IviSimulation::FrontPanelLocked("Tek__0303"));
    // The maker's scope keeps its lock as a flag: unlocking sends nothing,
    // locking applies the acquisition settings.
    IviSimulation::ClearTranscript("Vornell__0202");
    m_instrument->LockFrontPanel(1, false);
    EXPECT_TRUE(IviSimulation::Transcript("Vornell__0202").empty());
    m_instrument->LockFrontPanel(1, true);
    const std::vector<std::string> applied = IviSimulation::Transcript("Vornell__0202");
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.front(), "IviScope_Abort");
    EXPECT_EQ(applied.back(), "IviScope_ConfigureAcquisitionType 0");
    for (const char* name : {"Scope__0101", "Vornell__0202", "Tek__0303"}) {
        EXPECT_EQ(IviSimulation::LockDepth(name), 0) << name;
    }
}

// The stand-in's calls, counted by its hook, which lives as long as its
// sessions: to the process's end.
std::atomic<int32_t> g_scopeCalls{0};

// Registered before the stand-in's first use, so it runs after the static
// objects made since are destroyed: it lets the live machine call the
// stand-in some more, then ends the process before the older statics go,
// among which the test environment deletes its application, which Qt does
// not bear at that point. A machine that stopped calling ends it with 4.
void EndOnceTheScopeWasCalledAgain()
{
    const int32_t before = g_scopeCalls.load();
    for (int polls = 0; polls < 20000 && g_scopeCalls.load() < before + 20; ++polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::_Exit(g_scopeCalls.load() >= before + 20 ? 0 : 4);
}

// The in-process server outlives the client library's last exit, so the
// scope's live machine still calls the IVI libraries while exit() destroys
// the statics of the libraries. The child process is a fresh run of this
// test alone, so everything is first used inside it.
TEST(MvISl5IviScopeDeathTest, TheProcessEndsCleanlyWhileAScopeRunsLive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ChildTempFolder childTemp;
    ASSERT_TRUE(childTemp.IsValid());
    EXPECT_EXIT(
        {
            std::atexit(EndOnceTheScopeWasCalledAgain);
            const HostLookupHold hosts(
                "bench",
                {{"bench", {"127.0.0.1"}}, {"127.0.0.1", {"127.0.0.1"}}, {"192.168.5.17", {"192.168.5.17"}}});
            // The child's own checks do not reach the parent: a server or a
            // run that never started ends it with a code of its own.
            if (!StartScopeServer(IviBenchStore, {"Scope__0101,2"})) {
                std::_Exit(2);
            }
            IviSimulation::SetCallHook([](const char*, uint32_t) { ++g_scopeCalls; });
            IC_ServerIdentity identity;
            MvIC_ServerID(0, &identity);
            IC_IServer server(identity);
            if (!server.Connect().isEmpty()) {
                std::_Exit(3);
            }
            IC_IInstrument instrument(&server);
            if (!instrument.Run(0, IS_Definitions::RunNormal).contains(QStringLiteral("Running")) ||
                !QTest::qWaitFor([] { return IviSimulation::Acquisitions("Scope__0101") >= 3; }, 20000)) {
                std::_Exit(3);
            }
            MvIC_Exit();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
