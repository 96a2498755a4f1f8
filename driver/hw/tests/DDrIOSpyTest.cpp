#include "DDrIOCtl.h"
#include "DDrIOSpy.h"
#include "TestIOLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const TestIOLog& log)
{
    std::vector<std::string> lines;
    for (const auto& [number, line] : log.lines) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(DDrIOSpy, NamesTheRequestUnderTheDeviceNumberOfItsCode)
{
    TestIOLog log;
    EXPECT_EQ(DDrIOSpy(DDrIOCtl::WithDeviceIndex(IOCTL_GET_RESOURCES, 3), nullptr, 0, nullptr, 0, log), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, 3);
    EXPECT_EQ(log.lines[0].second, "IOCTL_GET_RESOURCES\n");

    const uint32_t block[2] = {0x1000, 512};
    DDrIOSpy(IOCTL_READ_FIXED, block, sizeof block, nullptr, 0, log);
    DDrIOSpy(DDrIOCtl::WithDeviceIndex(IOCTL_READ_DMA, 7), block, sizeof block, nullptr, 0, log);
    DDrIOSpy(IOCTL_WRITE_DMA, block, sizeof block, nullptr, 0, log);
    DDrIOSpy(IOCTL_GET_NUMBER_DEVICES, nullptr, 0, nullptr, 0, log);
    DDrIOSpy(0x80002999, nullptr, 0, nullptr, 0, log);
    DDrIOSpy(IOCTL_READ, block, 4, nullptr, 0, log);
    const std::vector<std::string> expected = {
        "IOCTL_GET_RESOURCES\n",
        "IOCTL_READ:  (s32*)[512] <= 0x1000\n",
        " IOCTL_READ_DMA: (s32*)[512] <= 0x1000\n",
        "IOCTL_WRITE_DMA:  (s32*)[512] => 0x1000\n",
        "IOCTL_GET_NUMBER_DEVICES\n",
        "IOCTL(-2147472999)\n",
        "IOCTL_READ:  (s32*)[0] <= 0x1000\n",
    };
    EXPECT_EQ(Lines(log), expected);
    EXPECT_EQ(log.lines[2].first, 7);
}

TEST(DDrIOSpy, ListsEveryOperationWithTheWordsItRead)
{
    TestIOLog log;
    const uint32_t list[] = {6,
                             4,
                             DDR_WRITE_DEV | 0x10,
                             0xAB,
                             DDR_READ_DEV_FIXED | 0x20,
                             2,
                             DDR_WAIT_1USEC,
                             30,
                             DDR_READ_CONFIG,
                             1,
                             DDR_READ_IFACE | 0x6C,
                             1,
                             DDR_WRITE_IFACE | 0x6C,
                             0x1000000};
    const uint32_t results[] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(DDrIOSpy(IOCTL_READ_WRITE, list, sizeof list, results, sizeof results, log), 6);
    const std::vector<std::string> expected = {
        "IOCTL_READ_WRITE\n",
        "  DDR_WRITE_DEV 0xab => 0x0010\n",
        "  DDR_READ_DEV_FIXED 0x11 <= 0x0020[2]\n",
        "  DDR_WAIT_1USEC 30\n",
        "  DDR_READ_IFACE 0x44 <= 0x006c\n",
        "  DDR_WRITE_IFACE 0x1000000 => 0x006c\n",
    };
    EXPECT_EQ(Lines(log), expected);
}

TEST(DDrIOSpy, StopsAtTheEndOfAShortBlock)
{
    TestIOLog log;
    const uint32_t list[] = {50, 1, DDR_READ_DEV_FIXED | 0x20, 1};
    EXPECT_EQ(DDrIOSpy(IOCTL_READ_WRITE, list, sizeof list, nullptr, 0, log), 50);
    const std::vector<std::string> expected = {"IOCTL_READ_WRITE\n",
                                               "  DDR_READ_DEV_FIXED 0x0 <= 0x0020[1]\n"};
    EXPECT_EQ(Lines(log), expected);
}
