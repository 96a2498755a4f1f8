#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TestListedAfterFailedMaking.h"
#include "TRcZkbus2Config.h"
#include "TRcZkbusSetup.h"
#include "UTlAttrList.h"

namespace {

constexpr int32_t ZkbusModule = 3;

// A board of the first sync-bus generation (timebase type 1) or of the
// second (timebase type 6), with or without an automatic sync bus.
std::unique_ptr<RcDesc> RcBusBoard(bool secondGeneration, bool autoSyncBus)
{
    auto desc = RcDesc::Digitizer();
    desc->BuildNewTimebase(secondGeneration ? 7 : 0, 107, autoSyncBus ? 1 : 0);
    return desc;
}

TEST(TRcZkbusSetup, ClockModesAndTriggerRolesOfTheBoard)
{
    struct Case
    {
        bool secondGeneration;
        bool autoSyncBus;
        int32_t firstMode;
        int32_t lastMode;
    };
    // Mode 0 always; the others from first to last.
    const Case cases[] = {
        {false, false, 1, 0}, {false, true, 1, 2}, {true, false, 4, 0}, {true, true, 4, 28}};
    for (const Case& c : cases) {
        const auto desc = RcBusBoard(c.secondGeneration, c.autoSyncBus);
        UTlAttrList list(1);
        TRcZkbusSetup zkbus(list, *desc, ZkbusModule, RcPublish);
        RcClient client(list);
        EXPECT_EQ(0, client.Long("ZKBusClock", ZkbusModule));
        for (int32_t mode = 0; mode < TRcZkbusSetup::NbrClockModes; ++mode) {
            const bool offered = mode == 0 || (mode >= c.firstMode && mode <= c.lastMode);
            const int32_t status = zkbus.SetZKBus2Config({mode, 1, 2}).GetCode();
            EXPECT_EQ(offered ? 0 : MORVANE_WARN_SETUP_ADAPTED, status) << mode;
            EXPECT_EQ(offered, zkbus.GetZKBusClock() == mode) << mode;
            EXPECT_EQ(zkbus.GetZKBusClock(), client.Long("ZKBusClock", ZkbusModule));
        }
        for (int32_t role = 0; role < TRcZkbusSetup::NbrTriggerRoles; ++role) {
            zkbus.SetZKBusTrigger(role);
            EXPECT_EQ(c.autoSyncBus ? role : 0, zkbus.GetZKBusTrigger()) << role;
        }
        // The trigger role is the driver's to set.
        EXPECT_EQ(MORVANE_ERROR_ATTR_IS_READ_ONLY,
                  list.SetAttrLong(ZkbusModule, "ZKBusTrigger", 0, false).GetCode());
    }
}

// A setup whose making runs out of memory, whichever allocation fails,
// leaves neither of its attributes in the list.
TEST(TRcZkbusSetup, AMakingThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const auto desc = RcBusBoard(true, true);
    const auto make = [&](UTlAttrList& list) {
        return std::make_unique<TRcZkbusSetup>(list, *desc, ZkbusModule, RcPublish);
    };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(
                  make, {{"ZKBusClock", ZkbusModule}, {"ZKBusTrigger", ZkbusModule}}),
              std::vector<std::string>{});
}

TEST(TRcZkbusSetup, ClockSlaves)
{
    const auto first = RcBusBoard(false, true);
    const auto second = RcBusBoard(true, true);
    UTlAttrList list(1);
    TRcZkbusSetup firstBus(list, *first, 0, RcPrivate);
    TRcZkbusSetup secondBus(list, *second, 1, RcPrivate);
    for (int32_t mode = 0; mode < TRcZkbusSetup::NbrClockModes; ++mode) {
        TRcZkbusSetup& zkbus = mode < 4 ? firstBus : secondBus;
        if (mode == 3) {
            continue;
        }
        zkbus.SetZKBus2Config({mode, 0, 0});
        ASSERT_EQ(mode, zkbus.GetZKBusClock());
        EXPECT_EQ(mode == 2 || mode >= 17, zkbus.IsAClockSlave()) << mode;
        EXPECT_EQ(mode != 0, zkbus.IsAnZKBUS()) << mode;
    }
}

TEST(TRcZkbusSetup, SecondBusSettingsAndCopy)
{
    const auto desc = RcBusBoard(true, true);
    UTlAttrList list(1);
    RcClient client(list);
    TRcZkbusSetup copy(list, *desc, ZkbusModule, RcCalibration);
    EXPECT_EQ(-1, copy.GetZKBus2CkInvert());
    EXPECT_EQ(0, copy.GetZKBus2CkDelay());
    {
        TRcZkbusSetup zkbus(list, *desc, ZkbusModule, RcPublish);
        EXPECT_EQ(0, zkbus.SetZKBus2Config(TRcZkbus2Config::s_configs_KX858[4][1]).GetCode());
        EXPECT_EQ(25, client.Long("ZKBusClock", ZkbusModule));
        EXPECT_EQ(1, zkbus.GetZKBus2CkInvert());
        EXPECT_EQ(1, zkbus.GetZKBus2CkDelay());
        zkbus.SetZKBus2CkInvert(0);
        zkbus.SetZKBusTrigger(2);
        // A client's request waits for the update.
        list.SetAttrOption("disableUpdate", 1, nullptr);
        EXPECT_EQ(0, client.SetLong("ZKBusClock", 17, ZkbusModule));
        EXPECT_EQ(25, zkbus.GetZKBusClock());
        zkbus.Update();
        EXPECT_EQ(17, zkbus.GetZKBusClock());
        zkbus.BackAnnotate();
        zkbus.SaveSetup();
        copy.Copy(zkbus);
    }
    EXPECT_FALSE(client.Has("ZKBusClock", ZkbusModule));
    EXPECT_EQ(17, copy.GetZKBusClock());
    EXPECT_EQ(2, copy.GetZKBusTrigger());
    EXPECT_EQ(0, copy.GetZKBus2CkInvert());
    EXPECT_EQ(1, copy.GetZKBus2CkDelay());
    copy.SetZKBus2Config({8, 0, 0});
    copy.Update();
    EXPECT_EQ(8, copy.GetZKBusClock());
}

TEST(TRcZkbus2Config, ChainTables)
{
    auto longChains = RcDesc::Digitizer();
    longChains->Field("dmxType", 1).Field("chIleave", 2);
    auto shortChains = RcDesc::Digitizer();
    shortChains->Field("dmxType", 1).Field("chIleave", 5);
    const auto noDemux = RcDesc::Digitizer();
    auto same = [](const TRcZkbus2ConfigStruct& a, const TRcZkbus2ConfigStruct& b) {
        return a.clockMode == b.clockMode && a.clockInvert == b.clockInvert && a.clockDelay == b.clockDelay;
    };
    const TRcZkbus2ConfigStruct empty{0, -1, -1};
    EXPECT_TRUE(same({10, 0, 2}, TRcZkbus2Config::GetConfig(*longChains, 5, 2)));
    EXPECT_TRUE(same({18, 0, 0}, TRcZkbus2Config::GetConfig(*longChains, 5, 4)));
    EXPECT_TRUE(same({8, 0, 2}, TRcZkbus2Config::GetConfig(*shortChains, 3, 2)));
    EXPECT_TRUE(same(empty, TRcZkbus2Config::GetConfig(*noDemux, 2, 1)));
    const std::pair<int32_t, int32_t> outside[] = {{6, 0}, {5, 5}, {-1, 0}, {2, -1}, {1000, 1000}};
    for (const auto& [modules, position] : outside) {
        EXPECT_TRUE(same(empty, TRcZkbus2Config::GetConfig(*longChains, modules, position))) << modules;
    }
    EXPECT_TRUE(same(empty, TRcZkbus2Config::GetConfig(*shortChains, 4, 0)));
    EXPECT_TRUE(same(empty, TRcZkbus2Config::GetConfig(*shortChains, 3, 3)));

    struct Case
    {
        const TRcDesc* desc;
        uint32_t modules;
        int32_t master;
    };
    const Case cases[] = {
        {longChains.get(), 0, -1},
        {longChains.get(), 1, 0},
        {longChains.get(), 2, 1},
        {longChains.get(), 3, 1},
        {longChains.get(), 4, 2},
        {longChains.get(), 5, 2},
        // Beyond the table every position is empty, as without a demultiplexer.
        {longChains.get(), 7, 6},
        {shortChains.get(), 3, 2},
        {shortChains.get(), 4, 3},
        {noDemux.get(), 3, 2},
        {noDemux.get(), 0xFFFFFFFF, 0x7FFFFFFE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.master, TRcZkbus2Config::GetZKBus2MasterPos(*c.desc, c.modules)) << c.modules;
    }
}

} // namespace
