#include "DDrIOCtl.h"
#include "DDrIORWDevice.h"
#include "DDrIOResources.h"
#include "MvStatusCodes.h"
#include "TestWaitClock.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t DeviceBytes = 0x8000;

// A request server over plain registers: every access is journalled, and
// reads of a register return what was last written to it.
class RegisterServer : public DDrIORWDevice
{
public:
    struct Access
    {
        uint16_t space;
        uint64_t address;
        bool write;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };

    static DDrIOVmeResources Resources()
    {
        DDrIOVmeResources resources;
        resources.windows[0] = {0xCFF08000, nullptr, 0x100};
        resources.windows[1] = {0xCFF00000, nullptr, DeviceBytes};
        resources.windows[2] = {0xCFF08100, nullptr, 0x100};
        resources.windows[3] = {0xCF000000, nullptr, 0x100000};
        resources.slot = 3;
        resources.name = "\\SBS0\\VME0\\INSTR3";
        return resources;
    }

    RegisterServer() : DDrIORWDevice(0, Resources()) {}

    std::map<std::pair<uint16_t, uint64_t>, uint32_t> registers;
    uint32_t Register(uint16_t space, uint64_t address) { return registers[{space, address}]; }
    std::vector<Access> journal;
    // A configuration word the bridge cannot reach: its accesses fail.
    std::optional<uint64_t> unreachableConfig;

protected:
    int32_t Read32(uint16_t space, uint64_t address, uint32_t* value) override
    {
        if (space == 0 && unreachableConfig == address) {
            return MORVANE_ERROR_IO_VME_ACCESS;
        }
        *value = registers[{space, address}];
        journal.push_back({space, address, false, *value});
        return VI_SUCCESS;
    }
    int32_t Write32(uint16_t space, uint64_t address, uint32_t value) override
    {
        if (space == 0 && unreachableConfig == address) {
            return MORVANE_ERROR_IO_VME_ACCESS;
        }
        registers[{space, address}] = value;
        journal.push_back({space, address, true, value});
        return VI_SUCCESS;
    }
};

struct Answer
{
    uint32_t code;
    uint32_t returned;
    std::vector<uint32_t> out;
};

Answer Serve(DDrIORWDevice& server, uint32_t request, const std::vector<uint32_t>& in, uint32_t outWords)
{
    Answer answer{0, 0xDEAD, std::vector<uint32_t>(outWords)};
    answer.code = server.DeviceControl(request, in.data(), static_cast<uint32_t>(4 * in.size()),
                                       answer.out.data(), 4 * outWords, &answer.returned);
    return answer;
}

} // namespace

TEST(DDrIORWDeviceTest, RequestsAnswerTheirWindowsCodes)
{
    struct Case
    {
        const char* what;
        uint32_t request;
        std::vector<uint32_t> in;
        uint32_t outWords;
        uint32_t code;
        uint32_t returned;
    };
    const std::vector<Case> cases{
        {"version", IOCTL_GET_VERSION, {}, 1, 0, 4},
        {"version, no room", IOCTL_GET_VERSION, {}, 0, 111, 4},
        {"resources", IOCTL_GET_RESOURCES, {}, 26, 0, 104},
        {"resources 64", IOCTL_GET_RESOURCES_64, {}, 26, 0, 104},
        {"resources, no room", IOCTL_GET_RESOURCES, {}, 25, 111, 104},
        {"restore bars", IOCTL_RESTORE_BARS, {}, 0, 50, 0xDEAD},
        {"init does nothing", IOCTL_INIT, {0x304}, 0, 0, 0xDEAD},
        {"nop does nothing", IOCTL_NOP, {}, 0, 0, 0xDEAD},
        {"device index bits", IOCTL_GET_VERSION + (0x7FF << 16), {}, 1, 0, 4},
        {"read", IOCTL_READ, {0x10, 3}, 3, 0, 12},
        {"read, no room", IOCTL_READ, {0x10, 3}, 2, 111, 12},
        {"read to the window's last word", IOCTL_READ, {DeviceBytes - 8, 2}, 2, 0, 8},
        {"read past the window", IOCTL_READ, {DeviceBytes - 8, 3}, 3, 87, 0xDEAD},
        {"fixed read at the last word", IOCTL_READ_FIXED, {DeviceBytes - 4, 3}, 3, 0, 12},
        {"fixed read past the window", IOCTL_READ_FIXED, {DeviceBytes, 1}, 1, 87, 0xDEAD},
        {"read, count wraps 32 bits", IOCTL_READ, {0, 0x40000001}, 1, 87, 0xDEAD},
        {"read, address wraps", IOCTL_READ, {0xFFFFFFFC, 2}, 2, 87, 0xDEAD},
        {"read, short input", IOCTL_READ, {0x10}, 1, 87, 0xDEAD},
        {"dma read past the window", IOCTL_READ_DMA, {DeviceBytes, 2}, 2, 87, 0xDEAD},
        {"write", IOCTL_WRITE_BLK, {0x20, 2, 5, 6}, 0, 0, 0},
        {"write, fewer data words", IOCTL_WRITE_BLK, {0x20, 3, 5, 6}, 0, 87, 0},
        {"write past the window", IOCTL_WRITE_BLK, {DeviceBytes - 4, 2, 5, 6}, 0, 87, 0},
        {"dma write, short data block", IOCTL_WRITE_DMA, {0x20, 3}, 2, 87, 0},
        {"interrupt status", IOCTL_INTRPT_STATUS, {}, 1, 0, 4},
        {"interrupt status, no room", IOCTL_INTRPT_STATUS, {}, 0, 111, 4},
        {"wait below -1", IOCTL_ACQEND_WAITFOR, {static_cast<uint32_t>(-2)}, 1, 87, 0xDEAD},
        {"wait, no input", IOCTL_PROCESS_WAITFOR, {}, 1, 87, 0xDEAD},
        {"wait, no room", IOCTL_ACQEND_WAITFOR, {static_cast<uint32_t>(-1)}, 0, 111, 4},
    };
    for (const Case& test : cases) {
        RegisterServer server;
        const Answer answer = Serve(server, test.request, test.in, test.outWords);
        EXPECT_EQ(answer.code, test.code) << test.what;
        EXPECT_EQ(answer.returned, test.returned) << test.what;
        if (test.code != 0) {
            EXPECT_TRUE(server.journal.empty()) << test.what << ": a refused request touches nothing";
        }
    }
}

TEST(DDrIORWDeviceTest, ResourcesAndVersionCarryTheRecord)
{
    RegisterServer server;
    const Answer version = Serve(server, IOCTL_GET_VERSION, {}, 1);
    EXPECT_EQ(version.out[0], 0xFFFFFFFFu);
    Answer resources = Serve(server, IOCTL_GET_RESOURCES, {}, 26);
    DDrIOResources decoded;
    ASSERT_TRUE(decoded.Decode(reinterpret_cast<const uint8_t*>(resources.out.data()), 104));
    EXPECT_EQ(decoded.controlPhysical, 0xCFF08000u);
    EXPECT_EQ(decoded.controlSize, 0x100u);
    EXPECT_EQ(decoded.directPhysical, 0xCFF00000u);
    EXPECT_EQ(decoded.directSize, DeviceBytes);
    EXPECT_EQ(decoded.slot, 3u);
    EXPECT_EQ(decoded.location, "\\SBS0\\VME0\\INSTR3");
}

TEST(DDrIORWDeviceTest, ReadsAndWritesAdvanceOrStayAsTheirCodesSay)
{
    RegisterServer server;
    Serve(server, IOCTL_WRITE_BLK, {0x40, 2, 7, 8}, 0);
    Serve(server, IOCTL_WRITE_BLK_FIXED, {0x50, 2, 9, 10}, 0);
    std::vector<uint32_t> data{11, 12};
    uint32_t returned = 0;
    const std::vector<uint32_t> in{0x60, 2};
    EXPECT_EQ(server.DeviceControl(IOCTL_WRITE_DMA, in.data(), 8, data.data(), 8, &returned), 0u);
    EXPECT_EQ(server.Register(2, 0x40), 7u);
    EXPECT_EQ(server.Register(2, 0x44), 8u);
    EXPECT_EQ(server.Register(2, 0x50), 10u);
    EXPECT_EQ(server.Register(2, 0x60), 12u);
    EXPECT_EQ(Serve(server, IOCTL_READ, {0x40, 2}, 2).out, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(Serve(server, IOCTL_READ_FIXED, {0x40, 2}, 2).out, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(Serve(server, IOCTL_READ_DMA, {0x44, 2}, 2).out, (std::vector<uint32_t>{8, 8}));
    server.registers[{2, 0}] = 0x5A;
    EXPECT_EQ(Serve(server, IOCTL_INTRPT_STATUS, {}, 1).out[0], 0x5Au);
}

TEST(DDrIORWDeviceTest, ListOperationsReachTheirSpacesInOrder)
{
    RegisterServer server;
    server.registers[{1, 0x6C}] = 0x1111;
    server.registers[{0, 0x08}] = 0x2222;
    server.registers[{2, 0x100}] = 0x3333;
    server.registers[{2, 0x104}] = 0x4444;
    const std::vector<uint32_t> list{8,
                                     6,
                                     DDR_WRITE_DEV | 0x200,
                                     0xAB,
                                     DDR_READ_DEV_INC | 0x100,
                                     2,
                                     DDR_READ_DEV_FIXED | 0x104,
                                     1,
                                     DDR_WRITE_IFACE | 0x68,
                                     0x900,
                                     DDR_READ_IFACE | 0x6C,
                                     0,
                                     DDR_WRITE_CONFIG | 0x04,
                                     0x1FF,
                                     DDR_READ_CONFIG | 0x08,
                                     0,
                                     DDR_WRITE_DIR | 0x10,
                                     5};
    const Answer answer = Serve(server, IOCTL_READ_WRITE, list, 6);
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.returned, 24u);
    EXPECT_EQ(answer.out, (std::vector<uint32_t>{0x3333, 0x4444, 0x4444, 0x1111, 0x2222, 0}));
    using Access = RegisterServer::Access;
    const std::vector<Access> writes{{2, 0x200, true, 0xAB}, {1, 0x5C, true, 0xAB}};
    ASSERT_GE(server.journal.size(), writes.size());
    EXPECT_EQ(std::vector<Access>(server.journal.begin(), server.journal.begin() + 2), writes)
        << "a device write is echoed to interface register 0x5C";
    EXPECT_EQ(server.Register(1, 0x68), 0x900u);
    EXPECT_EQ(server.Register(0, 0x04), 0x1FFu);
}

TEST(DDrIORWDeviceTest, ListsStopAtTheirResultCountAndRefuseAddressesOutsideTheirSpaces)
{
    // A list too long for its output answers the size it needs; a list
    // refused stores nothing, and says so.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> list;
        uint32_t outWords;
        uint32_t code;
        size_t accesses;
        uint32_t returned;
    };
    const uint32_t read = DDR_READ_IFACE | 0x10;
    const std::vector<Case> cases{
        {"two results, three reads", {3, 2, read, 0, read, 0, read, 0}, 2, 111, 3, 8},
        {"no operations", {0, 0}, 0, 0, 0, 0},
        {"output shorter than word 1", {1, 2, read, 0}, 1, 111, 0, 8},
        {"fewer pairs than the count", {2, 1, read, 0}, 1, 87, 0, 0},
        {"interface register past 256 bytes", {1, 1, DDR_READ_IFACE | 0x100, 0}, 1, 87, 0, 0},
        {"configuration past 4 KB", {1, 1, DDR_READ_CONFIG | 0x1000, 0}, 1, 87, 0, 0},
        {"device reads past the window", {1, 4, DDR_READ_DEV_INC | (DeviceBytes - 12), 4}, 4, 87, 0, 0},
        {"a read before an operation outside", {2, 1, read, 0, DDR_READ_CONFIG | 0x1000, 0}, 1, 87, 0, 0},
        {"later operation outside",
         {2, 0, DDR_WRITE_IFACE | 0x10, 1, DDR_WRITE_DEV | DeviceBytes, 1},
         0,
         87,
         0,
         0},
        {"result count wraps 32 bits", {0, 0x40000000}, 0, 87, 0, 0},
    };
    for (const Case& test : cases) {
        RegisterServer server;
        const Answer answer = Serve(server, IOCTL_READ_WRITE, test.list, test.outWords);
        EXPECT_EQ(answer.code, test.code) << test.what;
        EXPECT_EQ(server.journal.size(), test.accesses) << test.what;
        EXPECT_EQ(answer.returned, test.returned) << test.what;
    }
}

// A list that a configuration access ends answers the words it stored
// before it, and says so: the words it was to read after it are none of the
// module's, and a caller that took them as read would see zeros for the
// board's state.
TEST(DDrIORWDeviceTest, AListEndedAtAConfigurationAccessReturnsTheWordsStoredBeforeIt)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> list;
        uint32_t returned;
        std::vector<uint32_t> out;
    };
    const uint32_t first = DDR_READ_IFACE | 0x68;
    const uint32_t second = DDR_READ_DEV_FIXED | 0x100;
    constexpr uint32_t Kept = 0xA5A5A5A5;
    const std::vector<Case> cases{
        {"a read ends it after one word",
         {3, 3, first, 0, DDR_READ_CONFIG | 0x10, 0, second, 1},
         4,
         {0x900, Kept, Kept}},
        {"a write ends it after two words",
         {4, 3, first, 0, second, 1, DDR_WRITE_CONFIG | 0x10, 7, first, 0},
         8,
         {0x900, 0x1234, Kept}},
        {"it ends before its first word", {2, 2, DDR_READ_CONFIG | 0x10, 0, first, 0}, 0, {Kept, Kept}},
    };
    for (const Case& test : cases) {
        RegisterServer server;
        server.registers[{1, 0x68}] = 0x900;
        server.registers[{2, 0x100}] = 0x1234;
        server.unreachableConfig = 0x10;
        Answer answer{0, 0xDEAD, std::vector<uint32_t>(test.out.size(), Kept)};
        answer.code = server.DeviceControl(IOCTL_READ_WRITE, test.list.data(),
                                           static_cast<uint32_t>(4 * test.list.size()), answer.out.data(),
                                           static_cast<uint32_t>(4 * answer.out.size()), &answer.returned);
        EXPECT_EQ(answer.code, static_cast<uint32_t>(MORVANE_ERROR_IO_VME_ACCESS)) << test.what;
        EXPECT_EQ(answer.returned, test.returned) << test.what;
        EXPECT_EQ(answer.out, test.out) << test.what;
    }
}

TEST(DDrIORWDeviceTest, WaitsPollEveryMillisecondAndReportTheirEnd)
{
    const TestWaitClock clock;
    RegisterServer server;
    server.registers[{2, 0x304}] = 0x04008000;
    server.registers[{2, 0x300}] = 0x10000;
    Answer answer = Serve(server, IOCTL_ACQEND_WAITFOR, {0}, 1);
    EXPECT_EQ(answer.out[0], 0x04008000u) << "still busy after one poll";
    EXPECT_EQ(TestWaitClock::Slept(), 1000000);
    answer = Serve(server, IOCTL_PROCESS_WAITFOR, {4}, 1);
    EXPECT_EQ(TestWaitClock::Slept(), 6000000) << "t + 1 polls, each followed by a millisecond";
    server.registers[{2, 0x300}] = 0;
    answer = Serve(server, IOCTL_ACQEND_WAITFOR, {1000}, 1);
    EXPECT_EQ(answer.out[0], 0x04000000u) << "done: bit 15 cleared";
    EXPECT_EQ(TestWaitClock::Slept(), 6000000);
    answer = Serve(server, IOCTL_ACQEND_WAITFOR, {static_cast<uint32_t>(-1)}, 1);
    EXPECT_EQ(answer.out[0], 0x04008000u) << "-1 answers at once with bit 15";
}

TEST(DDrIORWDeviceTest, ListWaitsGoThroughTheDeviceLayersClock)
{
    const TestWaitClock clock;
    RegisterServer server;
    Serve(server, IOCTL_READ_WRITE, {2, 0, DDR_WAIT_1USEC, 250, DDR_WAIT_1USEC, 2000}, 0);
    EXPECT_EQ(TestWaitClock::Slept(), 2250000);
}
