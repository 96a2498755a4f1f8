#include "IC_ServerIdentity.h"
#include "IC_ServerList.h"
#include "Z_Property.h"

#include <QHostInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
// A server's identity reply: the keys sit one level down, as a reply holds
// them, which the reader finds at any depth.
Z_Property Reply(const std::vector<std::pair<const char*, const char*>>& fields)
{
    Z_Property root(Z_String("Identity"));
    Z_Property* server = root.AddProperty(Z_String("Server"));
    for (const auto& [key, value] : fields)
        server->AddProperty(Z_String(key), Z_String(value));
    return root;
}

QString Serialized(IC_ServerIdentity identity)
{
    QString text = QStringLiteral("kept?");
    identity.Serialize(text);
    return text;
}

IC_ServerIdentity Named(const char* name, const char* port, const char* address = "10.0.0.1")
{
    const Z_Property reply = Reply({{"Hostname", name}, {"TCP Port", port}, {"Address", address}});
    return IC_ServerIdentity(&reply);
}
} // namespace

TEST(IC_ServerIdentityTest, DefaultNullAndReadIdentitiesSerialize)
{
    const Z_Property empty(Z_String("Identity"));
    const Z_Property full = Reply({{"Hostname", "acq-7"},
                                   {"Address", "192.168.1.7"},
                                   {"TCP Port", "7001"},
                                   {"Server version", "5.3.2.1"},
                                   {"Driver version", "4.17.5"},
                                   {"IODriver version", "2.1"},
                                   {"Version", "5"},
                                   {"Clients connected", "3"}});
    const Z_Property oldServer = Reply({{"Hostname", "old"}, {"Version", "4"}, {"TCP Port", "abc"}});
    const std::vector<std::pair<IC_ServerIdentity, const char*>> cases = {
        {IC_ServerIdentity(), "local::127.0.0.1::0::x.x.x.x::::x.x::1::1::0::"},
        {IC_ServerIdentity(nullptr), "NoName::0.0.0.0::0::x.x.x.x::::x.x::0::1::0::"},
        {IC_ServerIdentity(&empty), "?::?::0::?::?::?::0::1::0::"},
        {IC_ServerIdentity(&full), "acq-7::192.168.1.7::7001::5.3.2.1::4.17.5::2.1::1::1::3::"},
        {IC_ServerIdentity(&oldServer), "old::?::0::?::?::?::0::1::0::"},
    };
    for (const auto& [identity, expected] : cases)
        EXPECT_EQ(Serialized(identity).toStdString(), expected);

    IC_ServerIdentity read(&full);
    EXPECT_EQ(read.TCPCommunicationPort(), 7001);
    EXPECT_EQ(read.clients(), 3);
    EXPECT_TRUE(read.IsComModuleCompatible());
    read.SetConnectionAllowed(false);
    bool compatible = false;
    read.SetComModuleCompatible(compatible);
    EXPECT_EQ(Serialized(read).toStdString(), "acq-7::192.168.1.7::7001::5.3.2.1::4.17.5::2.1::0::0::3::");
}

TEST(IC_ServerIdentityTest, TheLocalHostNameIsMarked)
{
    const QByteArray host = QHostInfo::localHostName().toUtf8();
    const Z_Property reply = Reply({{"Hostname", host.constData()}});
    EXPECT_EQ(IC_ServerIdentity(&reply).Name(), QHostInfo::localHostName() + QStringLiteral(" (localhost)"));
}

// A server writes its identity reply as UTF-8, as every text of its trees:
// names and versions beyond ASCII read back as the server gave them.
TEST(IC_ServerIdentityTest, TextsBeyondAsciiReadAsTheServerWroteThem)
{
    for (const QString& text :
         {QStringLiteral("acq-7"), QStringLiteral("labor-m\u00fcller"),
          QStringLiteral("\u0434\u0430\u043d\u043d\u044b\u0435"), QStringLiteral("\u4e2d\u6587")}) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray written = text.toUtf8();
        const Z_Property reply = Reply({{"Hostname", written.constData()},
                                        {"Server version", written.constData()},
                                        {"Driver version", written.constData()}});
        const IC_ServerIdentity read(&reply);
        EXPECT_EQ(read.Name(), text);
        EXPECT_EQ(read.ServerVersion(), text);
        EXPECT_EQ(read.DriverVersion(), text);
    }
}

TEST(IC_ServerIdentityTest, EqualityIsNameAndPortOnly)
{
    EXPECT_TRUE(Named("a", "10", "1.1.1.1") == Named("a", "10", "2.2.2.2"));
    EXPECT_FALSE(Named("a", "10") == Named("a", "11"));
    EXPECT_FALSE(Named("a", "10") == Named("A", "10"));
    EXPECT_FALSE(IC_ServerIdentity() == IC_ServerIdentity(nullptr));
}

class IC_ServerListTest : public ::testing::Test
{
protected:
    void TearDown() override { IC_ServerList::Delete(); }
    static IC_ServerList& List() { return *IC_ServerList::TheServerList(); }
};

TEST_F(IC_ServerListTest, AddKeepsTheFirstOfEqualIdentitiesAndNeitherSignalsNorCounts)
{
    QSignalSpy refresh(&List(), &IC_ServerList::sig_Refresh);
    List().Add(IC_ServerIdentity());
    List().Add(IC_ServerIdentity());
    List().Add(Named("local", "6000"));
    List().Add(Named("s", "1", "1.1.1.1"));
    List().Add(Named("s", "1", "2.2.2.2"));
    ASSERT_EQ(List().NbrServer(), 3);
    EXPECT_EQ(List().List().at(2).Address(), QStringLiteral("1.1.1.1"));
    List().Remove(IC_ServerIdentity());
    EXPECT_EQ(List().NbrServer(), 2);
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_EQ(List().ChangeCounter(), 0);
}

TEST_F(IC_ServerListTest, RemoveByNameTakesEveryEntryInARow)
{
    List().Store({Named("x", "1"), Named("x", "2"), Named("x", "3"), Named("y", "1"), Named("x", "4")});
    List().Remove(QStringLiteral("x"));
    ASSERT_EQ(List().NbrServer(), 1);
    EXPECT_EQ(List().List().at(0).Name(), QStringLiteral("y"));
}

// The identity to remove may be one the list holds, as findServer gives
// it: the entries equal to it go, and only those, whatever moves into its
// place as they go.
TEST_F(IC_ServerListTest, RemoveByAListedIdentityTakesOnlyItsEquals)
{
    // Made anew each time, so that the list holds the only copy.
    const auto servers = [] {
        return QList<IC_ServerIdentity>{Named("x", "1", "1.1.1.1"), Named("y", "2", "2.2.2.2"),
                                        Named("y", "2", "3.3.3.3"), Named("x", "1", "4.4.4.4"),
                                        Named("z", "3", "5.5.5.5")};
    };
    const std::vector<std::pair<const char*, std::vector<const char*>>> cases = {
        {"1.1.1.1", {"2.2.2.2", "3.3.3.3", "5.5.5.5"}},
        {"2.2.2.2", {"1.1.1.1", "4.4.4.4", "5.5.5.5"}},
        {"5.5.5.5", {"1.1.1.1", "2.2.2.2", "3.3.3.3", "4.4.4.4"}},
    };
    for (const auto& [address, left] : cases) {
        SCOPED_TRACE(address);
        List().Store(servers());
        const IC_ServerIdentity* listed = List().findServer(QString::fromLatin1(address));
        ASSERT_NE(listed, nullptr);
        List().Remove(*listed);
        std::vector<QString> addresses;
        for (const IC_ServerIdentity& server : List().List())
            addresses.push_back(server.Address());
        EXPECT_EQ(addresses, std::vector<QString>(left.begin(), left.end()));
    }
}

TEST_F(IC_ServerListTest, FindServerMatchesTheAddress)
{
    List().Add(IC_ServerIdentity());
    EXPECT_EQ(List().findServer(QStringLiteral("local")), nullptr);
    const IC_ServerIdentity* found = List().findServer(QStringLiteral("127.0.0.1"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), QStringLiteral("local"));
}

TEST_F(IC_ServerListTest, StoreAndUpdateSignalBeforeTheCounterRises)
{
    std::vector<int32_t> countersSeen;
    QObject::connect(&List(), &IC_ServerList::sig_Refresh,
                     [&] { countersSeen.push_back(List().ChangeCounter()); });
    const QList<IC_ServerIdentity> one = {IC_ServerIdentity()};
    List().Store(one);
    List().Store({IC_ServerIdentity()});
    List().Store({IC_ServerIdentity(), Named("b", "2")});
    List().Update();
    EXPECT_EQ(countersSeen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(List().ChangeCounter(), 3);

    IC_ServerList::Delete();
    EXPECT_EQ(List().ChangeCounter(), 0);
    EXPECT_EQ(List().NbrServer(), 0);
}

TEST_F(IC_ServerListTest, NamesAndPortsOutsideTheListGiveNothing)
{
    List().Store({Named("server-name", "7001")});
    char buffer[8] = "unset";
    const std::vector<std::pair<int32_t, int32_t>> outside = {{-1, 8}, {1, 8}, {0, 0}, {0, -3}};
    for (const auto& [index, size] : outside) {
        List().ServerName(index, buffer, size);
        EXPECT_STREQ(buffer, "unset") << index << " " << size;
    }
    List().ServerName(0, nullptr, 8);
    EXPECT_EQ(List().ServerPort(-1), 0);
    EXPECT_EQ(List().ServerPort(List().NbrServer()), 0);
    EXPECT_EQ(List().ServerPort(0), 7001);
}

TEST_F(IC_ServerListTest, ServerNameStopsAtTheBufferSize)
{
    List().Store({Named("server-name", "7001")});
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {1, ""}, {2, "s"}, {11, "server-nam"}, {12, "server-name"}, {40, "server-name"}};
    for (const auto& [size, expected] : cases) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
        List().ServerName(0, buffer.data(), size);
        EXPECT_STREQ(buffer.data(), expected) << size;
        EXPECT_EQ(buffer.back(), '#') << "written past the size " << size;
    }
}

TEST_F(IC_ServerListTest, TheServerOptionTextOutlivesTheList)
{
    IC_ServerList::SetServerOptions("[o=[simulation=1]]");
    IC_ServerList::SetServerOptions("");
    IC_ServerList::SetServerOptions(nullptr);
    IC_ServerList::Delete();
    ASSERT_NE(IC_ServerList::ServerOptions(), nullptr);
    EXPECT_STREQ(IC_ServerList::ServerOptions(), "[o=[simulation=1]]");
}
