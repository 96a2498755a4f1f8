#include "FailingAllocationsScope.h"
#include "IS_Definitions.h"
#include "IS_RightsManager.h"
#include "ScriptedIdentity.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

// A manager over a server of n instruments whose serial numbers are 100 + i.
class IS_RightsManagerTest : public testing::Test
{
protected:
    explicit IS_RightsManagerTest(int32_t instruments = 3)
    {
        for (int32_t k = 0; k < instruments; ++k) {
            Add();
        }
    }

    void Add()
    {
        ScriptedIdentity::Record record;
        record.serialNumber = 100 + static_cast<int32_t>(m_identities.size());
        m_identities.push_back(std::make_unique<ScriptedIdentity>(record));
    }

    // (serial, client, master) of every master signal so far.
    std::vector<std::tuple<int32_t, int32_t, bool>> Signals()
    {
        std::vector<std::tuple<int32_t, int32_t, bool>> seen;
        for (const QList<QVariant>& call : m_spy) {
            seen.emplace_back(call[0].value<IS_IdentityBase>().SerialNumber(), call[1].value<int32_t>(),
                              call[2].toBool());
        }
        m_spy.clear();
        return seen;
    }

    std::vector<std::unique_ptr<ScriptedIdentity>> m_identities;
    IS_RightsManager m_manager{
        IS_RightsManager::Instruments{[this] { return static_cast<int32_t>(m_identities.size()); },
                                      [this](int32_t id) -> const IS_IdentityBase* {
                                          return id >= 0 && static_cast<size_t>(id) < m_identities.size()
                                                     ? m_identities[static_cast<size_t>(id)].get()
                                                     : nullptr;
                                      }}};
    QSignalSpy m_spy{&m_manager, &IS_RightsManager::sig_SetInstrumentMaster};
};

using Tuple = std::tuple<int32_t, int32_t, bool>;

TEST_F(IS_RightsManagerTest, IdsAreTheSmallestFreeFromOne)
{
    EXPECT_EQ(1, m_manager.RegisterClient());
    EXPECT_EQ(2, m_manager.RegisterClient());
    m_manager.UnregisterClient(1);
    EXPECT_EQ(1, m_manager.RegisterClient());
    EXPECT_EQ(3, m_manager.RegisterClient());
    EXPECT_EQ(3, m_manager.RegisteredCount());
    m_manager.UnregisterClient(7);
    EXPECT_EQ(3, m_manager.RegisteredCount());
}

TEST_F(IS_RightsManagerTest, TheFirstRequestMakesTheMasterAndTheOtherIsRefused)
{
    m_manager.RegisterClient();
    m_manager.RegisterClient();
    EXPECT_TRUE(m_manager.RequestControl(2, 1));
    EXPECT_EQ(std::vector<Tuple>{Tuple(101, 2, true)}, Signals());
    EXPECT_EQ(2, m_manager.MasterOf(1));
    EXPECT_EQ("READ_WRITE", m_manager.AccessMode(2, 1));
    EXPECT_FALSE(m_manager.RequestControl(1, 1));
    EXPECT_EQ("READ_ONLY", m_manager.AccessMode(1, 1));
    EXPECT_TRUE(Signals().empty());
    // The master asking again is simply granted.
    EXPECT_TRUE(m_manager.RequestControl(2, 1));
    EXPECT_TRUE(Signals().empty());
}

TEST_F(IS_RightsManagerTest, AForcedRequestTakesOverReadWriteButNotProtected)
{
    m_manager.RegisterClient();
    m_manager.RegisterClient();
    ASSERT_TRUE(m_manager.SetAccessMode(2, 0, IS_Definitions::AccessReadWrite, false));
    EXPECT_FALSE(m_manager.SetAccessMode(1, 0, IS_Definitions::AccessReadWrite, false));
    Signals();
    EXPECT_TRUE(m_manager.SetAccessMode(1, 0, IS_Definitions::AccessReadWrite, true));
    // The displaced master is not told.
    EXPECT_EQ(std::vector<Tuple>{Tuple(100, 1, true)}, Signals());
    EXPECT_EQ("READ_ONLY", m_manager.AccessMode(2, 0));
    EXPECT_EQ(1, m_manager.MasterOf(0));

    ASSERT_TRUE(m_manager.SetAccessMode(1, 2, IS_Definitions::AccessProtected, false));
    EXPECT_EQ("PROTECTED", m_manager.AccessMode(1, 2));
    EXPECT_FALSE(m_manager.SetAccessMode(2, 2, IS_Definitions::AccessReadWrite, true));
    EXPECT_FALSE(m_manager.RequestControl(2, 2));
    // Its own request leaves the protected right as it is, still not to
    // be taken over.
    Signals();
    EXPECT_TRUE(m_manager.RequestControl(1, 2));
    EXPECT_EQ("PROTECTED", m_manager.AccessMode(1, 2));
    EXPECT_TRUE(Signals().empty());
    EXPECT_FALSE(m_manager.SetAccessMode(2, 2, IS_Definitions::AccessReadWrite, true));
    EXPECT_EQ(1, m_manager.MasterOf(2));
}

TEST_F(IS_RightsManagerTest, ReadOnlyGivesUpMasteryAndBadModesOrInstrumentsAreRefused)
{
    m_manager.RegisterClient();
    ASSERT_TRUE(m_manager.SetAccessMode(1, 0, IS_Definitions::AccessProtected, false));
    Signals();
    EXPECT_TRUE(m_manager.SetAccessMode(1, 0, IS_Definitions::AccessReadOnly, false));
    EXPECT_EQ(std::vector<Tuple>{Tuple(100, 1, false)}, Signals());
    EXPECT_EQ(0, m_manager.MasterOf(0));
    const std::pair<int32_t, int32_t> refused[] = {{0, 3}, {0, -1}, {-1, 1}, {3, 1}, {99, 1}};
    for (const auto& [instrument, mode] : refused) {
        EXPECT_FALSE(m_manager.SetAccessMode(1, instrument, mode, true)) << instrument << " " << mode;
    }
    EXPECT_TRUE(Signals().empty());
}

TEST_F(IS_RightsManagerTest, TheInProcessCallerAlwaysReadsWritesAndStoresNothing)
{
    m_manager.RegisterClient();
    EXPECT_TRUE(m_manager.RequestControl(0, 0));
    EXPECT_EQ("READ_WRITE", m_manager.AccessMode(0, 0));
    EXPECT_TRUE(m_manager.SetAccessMode(0, 0, IS_Definitions::AccessProtected, false));
    EXPECT_TRUE(m_manager.SetAccessMode(0, 0, 42, false));
    EXPECT_EQ(0, m_manager.MasterOf(0));
    EXPECT_TRUE(m_manager.RequestControl(1, 0));
    EXPECT_TRUE(Signals().size() == 1);
}

TEST_F(IS_RightsManagerTest, UnregisteringAMasterReleasesEachOfItsInstruments)
{
    m_manager.RegisterClient();
    m_manager.RequestControl(1, 0);
    m_manager.SetAccessMode(1, 2, IS_Definitions::AccessProtected, false);
    Signals();
    m_manager.UnregisterClient(1);
    EXPECT_EQ((std::vector<Tuple>{Tuple(100, 1, false), Tuple(102, 1, false)}), Signals());
    EXPECT_EQ(0, m_manager.MasterOf(0));
    EXPECT_EQ(0, m_manager.MasterOf(2));
}

// A client's leave that runs out of memory, memory staying short, still
// takes the client out: kept, it would master its instruments for good,
// with no socket left to give them back.
TEST_F(IS_RightsManagerTest, AnUnregisteringThatRunsOutOfMemoryStillReleasesTheInstruments)
{
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        ASSERT_EQ(1, m_manager.RegisterClient());
        ASSERT_TRUE(m_manager.RequestControl(1, 0));
        bool reached = false;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                m_manager.UnregisterClient(1);
            } catch (const std::bad_alloc&) {
            }
            reached = failing_allocations::failed;
        }
        EXPECT_EQ(0, m_manager.MasterOf(0));
        EXPECT_EQ(0, m_manager.RegisteredCount());
        m_manager.UnregisterClient(1);
        Signals();
        if (!reached) {
            break;
        }
    }
}

TEST_F(IS_RightsManagerTest, OnlyRegisteredClientsGetRights)
{
    m_manager.RegisterClient();
    m_manager.RegisterClient();
    m_manager.UnregisterClient(1);
    m_manager.UnregisterClient(2);
    // Client 3 lies within "registered + 1" of a manager that once had two
    // clients, yet was never registered.
    for (const int32_t client : {1, 2, 3, -1}) {
        EXPECT_FALSE(m_manager.RequestControl(client, 0)) << client;
        EXPECT_FALSE(m_manager.SetAccessMode(client, 0, IS_Definitions::AccessReadWrite, true)) << client;
        EXPECT_EQ("READ_ONLY", m_manager.AccessMode(client, 0)) << client;
    }
    EXPECT_EQ(0, m_manager.MasterOf(0));
    EXPECT_TRUE(Signals().empty());
}

TEST_F(IS_RightsManagerTest, NoRightIsStoredForAnIndexWithoutInstrument)
{
    m_manager.RegisterClient();
    m_manager.RegisterClient();
    for (const int32_t instrument : {-1, 3, 1000000}) {
        EXPECT_TRUE(m_manager.RequestControl(1, instrument)) << instrument;
        EXPECT_FALSE(m_manager.SetAccessMode(1, instrument, IS_Definitions::AccessProtected, false))
            << instrument;
        EXPECT_EQ(0, m_manager.MasterOf(instrument)) << instrument;
        EXPECT_EQ("READ_ONLY", m_manager.AccessMode(1, instrument)) << instrument;
        // Nobody masters it, so the other client is granted as well.
        EXPECT_TRUE(m_manager.RequestControl(2, instrument)) << instrument;
    }
    EXPECT_TRUE(Signals().empty());
}

TEST_F(IS_RightsManagerTest, AnInstrumentAddedAfterRegistrationGrowsTheList)
{
    m_manager.RegisterClient();
    Add();
    EXPECT_EQ("READ_ONLY", m_manager.AccessMode(1, 3));
    EXPECT_TRUE(m_manager.SetAccessMode(1, 3, IS_Definitions::AccessProtected, false));
    EXPECT_EQ("PROTECTED", m_manager.AccessMode(1, 3));
    EXPECT_EQ(1, m_manager.MasterOf(3));
    EXPECT_EQ("READ_ONLY", m_manager.AccessMode(1, 2));
}

// A server window that shows an instrument's master asks the manager as soon
// as it is told of a change: the manager must already say what the signal
// says, for every way a client becomes or stops being a master.
TEST_F(IS_RightsManagerTest, AMasterSignalFindsTheRightsAlreadyStored)
{
    struct Seen
    {
        int32_t client;
        bool master;
        int32_t masterOf;
        QString mode;
    };
    std::vector<Seen> seen;
    QObject::connect(
        &m_manager, &IS_RightsManager::sig_SetInstrumentMaster, &m_manager,
        [&](const IS_IdentityBase& identity, int32_t client, bool master) {
            const int32_t instrument = identity.SerialNumber() - 100;
            seen.push_back(
                {client, master, m_manager.MasterOf(instrument), m_manager.AccessMode(client, instrument)});
        },
        Qt::DirectConnection);
    m_manager.RegisterClient();
    m_manager.RegisterClient();

    const struct
    {
        const char* what;
        std::function<void()> call;
        int32_t client;
        bool master;
        int32_t masterOf;
        const char* mode;
    } cases[] = {
        {"request", [&] { m_manager.RequestControl(1, 0); }, 1, true, 1, "READ_WRITE"},
        {"read-only", [&] { m_manager.SetAccessMode(1, 0, IS_Definitions::AccessReadOnly, false); }, 1, false,
         0, "READ_ONLY"},
        {"protected", [&] { m_manager.SetAccessMode(2, 1, IS_Definitions::AccessProtected, false); }, 2, true,
         2, "PROTECTED"},
        {"forced", [&] { m_manager.SetAccessMode(1, 2, IS_Definitions::AccessReadWrite, false); }, 1, true, 1,
         "READ_WRITE"},
        {"taken over", [&] { m_manager.SetAccessMode(2, 2, IS_Definitions::AccessReadWrite, true); }, 2, true,
         2, "READ_WRITE"},
        {"unregistered", [&] { m_manager.UnregisterClient(2); }, 2, false, 0, "READ_ONLY"},
    };
    for (const auto& entry : cases) {
        seen.clear();
        entry.call();
        ASSERT_FALSE(seen.empty()) << entry.what;
        for (const Seen& signal : seen) {
            EXPECT_EQ(entry.client, signal.client) << entry.what;
            EXPECT_EQ(entry.master, signal.master) << entry.what;
            EXPECT_EQ(entry.masterOf, signal.masterOf) << entry.what;
            EXPECT_EQ(QString::fromLatin1(entry.mode), signal.mode) << entry.what;
        }
    }
}

// A listener told of a new master may detect the instruments again while
// the client leaves and a newcomer is given its id (a host that restarts
// the server there, a box in whose event loop both happen): the right is
// not stored again for that id, since it names the newcomer, which asked
// for nothing, and the request is told it holds no right.
TEST_F(IS_RightsManagerTest, ARightIsNotGivenToANewcomerWithTheIdOfAClientThatLeftDuringItsNotice)
{
    const struct
    {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"request", [&] { return m_manager.RequestControl(1, 0); }},
        {"read and write",
         [&] { return m_manager.SetAccessMode(1, 0, IS_Definitions::AccessReadWrite, false); }},
        {"protected", [&] { return m_manager.SetAccessMode(1, 0, IS_Definitions::AccessProtected, false); }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        ASSERT_EQ(1, m_manager.RegisterClient());
        bool told = false;
        const QMetaObject::Connection listener = QObject::connect(
            &m_manager, &IS_RightsManager::sig_SetInstrumentMaster, &m_manager,
            [&](const IS_IdentityBase&, int32_t, bool master) {
                if (!master || told) {
                    return;
                }
                told = true;
                m_manager.UnregisterClient(1);
                m_manager.ForgetInstruments();
                EXPECT_EQ(1, m_manager.RegisterClient());
            },
            Qt::DirectConnection);
        EXPECT_FALSE(entry.call());
        QObject::disconnect(listener);
        ASSERT_TRUE(told);
        EXPECT_EQ(0, m_manager.MasterOf(0));
        EXPECT_EQ(QStringLiteral("READ_ONLY"), m_manager.AccessMode(1, 0));
        m_manager.UnregisterClient(1);
        ASSERT_EQ(0, m_manager.RegisteredCount());
    }
}

// Without a detection too, a request whose client leaves while it is told
// master, or whose instrument another client takes over by force meanwhile
// (a command served in a box's event loop), holds no right afterwards: the
// command must not change an instrument it no longer masters, nor one that
// the clients were told another client masters.
TEST_F(IS_RightsManagerTest, ARequestHoldsNoRightWhenItsNoticeEndsWithAnotherMaster)
{
    const struct
    {
        const char* what;
        std::function<void()> duringNotice;
        int32_t master;
    } cases[] = {
        {"client leaves", [&] { m_manager.UnregisterClient(1); }, 0},
        {"client leaves and a newcomer gets its id",
         [&] {
             m_manager.UnregisterClient(1);
             EXPECT_EQ(1, m_manager.RegisterClient());
         },
         0},
        {"another client takes over by force",
         [&] { EXPECT_TRUE(m_manager.SetAccessMode(2, 0, IS_Definitions::AccessReadWrite, true)); }, 2},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        ASSERT_EQ(1, m_manager.RegisterClient());
        ASSERT_EQ(2, m_manager.RegisterClient());
        bool told = false;
        const QMetaObject::Connection listener = QObject::connect(
            &m_manager, &IS_RightsManager::sig_SetInstrumentMaster, &m_manager,
            [&](const IS_IdentityBase&, int32_t client, bool master) {
                if (!master || client != 1 || told) {
                    return;
                }
                told = true;
                entry.duringNotice();
            },
            Qt::DirectConnection);
        EXPECT_FALSE(m_manager.RequestControl(1, 0));
        QObject::disconnect(listener);
        ASSERT_TRUE(told);
        EXPECT_EQ(entry.master, m_manager.MasterOf(0));
        m_manager.UnregisterClient(1);
        m_manager.UnregisterClient(2);
        ASSERT_EQ(0, m_manager.RegisteredCount());
    }
}
