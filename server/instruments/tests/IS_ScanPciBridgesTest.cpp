#include "DDrGeoMap.h"
#include "IS_InstrumentServer.h"
#include "IS_ListRegistryKey.h"
#include "IS_ScanPciBridges.h"
#include "RegistryHold.h"
#include "ServerFixture.h"
#include "UTlIniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string BridgeKey =
    "SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_8086&DEV_B154&SUBSYS_00000000&REV_00";

struct Bridge
{
    const char* instance;
    std::vector<uint8_t> bootConfig;
    std::vector<uint8_t> configVector;
    bool started = true;
};

// A boot resource list with the bus at byte 8, and a requirements list
// with the slot at byte 12, each as long as the registry gives them.
std::vector<uint8_t> BootConfig(uint8_t bus, size_t length = 20)
{
    std::vector<uint8_t> bytes(length, 0xEE);
    if (length > 8) {
        bytes[8] = bus;
    }
    return bytes;
}

std::vector<uint8_t> ConfigVector(uint8_t slot, size_t length = 24)
{
    std::vector<uint8_t> bytes(length, 0xDD);
    if (length > 12) {
        bytes[12] = slot;
    }
    return bytes;
}

void Hold(RegistryHold& hold, const std::vector<Bridge>& bridges)
{
    for (const Bridge& bridge : bridges) {
        const std::string instance = BridgeKey + "\\" + bridge.instance;
        hold.AddKey(instance);
        if (bridge.started) {
            hold.AddKey(instance + "\\Control");
        }
        hold.SetValue(instance + "\\LogConf", "BootConfig", bridge.bootConfig);
        hold.SetValue(instance + "\\LogConf", "BasicConfigVector", bridge.configVector);
    }
}

std::vector<int32_t> MarkedBuses(const std::vector<Bridge>& bridges, int32_t length)
{
    RegistryHold hold;
    Hold(hold, bridges);
    std::vector<uint8_t> marks(static_cast<size_t>(length), 0);
    IS_ScanPciBridges(marks.data(), length);
    std::vector<int32_t> marked;
    for (int32_t bus = 0; bus < length; ++bus) {
        if (marks[static_cast<size_t>(bus)] != 0) {
            marked.push_back(bus);
        }
    }
    return marked;
}

} // namespace

TEST(IS_ListRegistryKeyTest, ListsSubkeysAndNumberedValueNames)
{
    RegistryHold hold;
    hold.AddKey("Key\\First");
    hold.AddKey("Key\\Second");
    hold.SetValue("Key", "", {1});
    hold.SetValue("Key", "Named", {2});
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Key", 0, KEY_QUERY_VALUE, &key));
    std::vector<std::string> subkeys = {"stale"};
    std::vector<std::string> values = {"stale"};
    IS_ListRegistryKey(key, subkeys, values);
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), subkeys);
    EXPECT_EQ((std::vector<std::string>{"0) <NO NAME> ", "1) Named "}), values);
    RegCloseKey(key);
    IS_ListRegistryKey(nullptr, subkeys, values);
    EXPECT_TRUE(subkeys.empty());
    EXPECT_TRUE(values.empty());
}

TEST(IS_ScanPciBridgesTest, MarksTheBusesOfStartedBridgesAtDeviceTwelve)
{
    struct Case
    {
        const char* name;
        std::vector<Bridge> bridges;
        int32_t length;
        std::vector<int32_t> marked;
    };
    const std::vector<Case> cases = {
        {"no bridge key", {}, 1000, {}},
        {"two started bridges",
         {{"3&1", BootConfig(10), ConfigVector(12)}, {"3&2", BootConfig(11), ConfigVector(12)}},
         1000,
         {10, 11}},
        {"not started", {{"3&1", BootConfig(10), ConfigVector(12), false}}, 1000, {}},
        {"device 13", {{"3&1", BootConfig(10), ConfigVector(13)}}, 1000, {}},
        {"bus 200", {{"3&1", BootConfig(200), ConfigVector(12)}}, 1000, {200}},
        {"bus past the marks", {{"3&1", BootConfig(200), ConfigVector(12)}}, 100, {}},
        {"boot list too long", {{"3&1", BootConfig(10, 1001), ConfigVector(12)}}, 1000, {0}},
        {"requirements too long", {{"3&1", BootConfig(10), ConfigVector(12, 1001)}}, 1000, {}},
        // A value too short to hold the byte: bus 0, no mark.
        {"boot list of 8 bytes", {{"3&1", BootConfig(10, 8), ConfigVector(12)}}, 1000, {0}},
        {"boot list of 9 bytes", {{"3&1", BootConfig(10, 9), ConfigVector(12)}}, 1000, {10}},
        {"requirements of 12 bytes", {{"3&1", BootConfig(10), ConfigVector(12, 12)}}, 1000, {}},
        {"requirements of 13 bytes", {{"3&1", BootConfig(10), ConfigVector(12, 13)}}, 1000, {10}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.marked, MarkedBuses(item.bridges, item.length));
    }
}

// A short requirements list after a boot list whose byte 12 reads as the
// bridge's slot: nothing of the earlier value may stand in for its bytes.
TEST(IS_ScanPciBridgesTest, AShortValueIsNotReadPastItsEnd)
{
    std::vector<uint8_t> boot = BootConfig(30, 40);
    boot[12] = 12;
    EXPECT_TRUE(MarkedBuses({{"3&1", boot, ConfigVector(12, 5)}}, 1000).empty());
}

class IS_ScanPciBridgesServerTest : public ServerFixture
{
};

// The server offers its geographic maps the registry scan: two started
// bridges on buses 10 and 11 make the first automatic crate.
TEST_F(IS_ScanPciBridgesServerTest, TwoStartedBridgesPlaceTheFirstAutomaticCrate)
{
    ASSERT_NE(nullptr, IS_InstrumentServer::instance());
    RegistryHold hold;
    Hold(hold, {{"3&1", BootConfig(10), ConfigVector(12)}, {"3&2", BootConfig(11), ConfigVector(12)}});
    const UTlIniFile ini(PathOf(QStringLiteral("none.ini")).toLocal8Bit().constData(), nullptr);
    const DDrGeoMap map(ini);
    int32_t position = 0;
    int32_t crate = 0;
    map.GetGeoPosInfos(10, 15, position, crate);
    EXPECT_EQ(121000, crate);
    EXPECT_EQ(2, position);
    map.GetGeoPosInfos(11, 4, position, crate);
    EXPECT_EQ(121000, crate);
    EXPECT_EQ(8, position);
    map.GetGeoPosInfos(12, 12, position, crate);
    EXPECT_EQ(121000, crate);
    EXPECT_EQ(19, position);
}
