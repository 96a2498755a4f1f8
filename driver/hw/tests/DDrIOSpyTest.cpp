#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogTestFolder.h"
#include "DDrIOInterface.h"
#include "DDrIOSpy.h"
#include "MvStatusCodes.h"

// The request spy's lines, caught on the callback channel of the driver log
// with only the I/O-control category on.
namespace driver_io_spy_test {

using Lines = std::vector<std::string>;
using Words = std::vector<int32_t>;

Lines g_spied;

ViInt32 CollectSpied(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_spied.emplace_back(line);
    return 0;
}

int32_t Packed(uint32_t code, int32_t device)
{
    return static_cast<int32_t>(code + (static_cast<uint32_t>(device) << 16));
}

uint32_t Bytes(const Words& words)
{
    return static_cast<uint32_t>(words.size() * sizeof(int32_t));
}

int32_t Command(uint32_t kind, uint32_t address)
{
    return static_cast<int32_t>((kind << 28) | address);
}

class DDrIOSpyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
        DDrIOInterface* const io = DDrIOInterface::Get();
        for (const char* name : {"logMvDrv4FileEnabled", "logMvDrv4StdOutEnabled", "logRegistersEnabled",
                                 "logApiEnabled", "logTRcManagerEnabled", "logUserEnabled"}) {
            ASSERT_EQ(io->SetAttrLong(0, name, 0, false).GetCode(), VI_SUCCESS) << name;
        }
        ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), VI_SUCCESS);
        ASSERT_EQ(io->SetAttrLong(0, "logIOControlEnabled", 1, false).GetCode(), VI_SUCCESS);
        ASSERT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", CollectSpied, nullptr).GetCode(), VI_SUCCESS);
        g_spied.clear();
    }

    void TearDown() override { DDrIOInterface::Delete(false); }

    static Lines Spied()
    {
        const Lines lines = LogTestFolder::WithoutTime(g_spied);
        g_spied.clear();
        return lines;
    }

    static int32_t Spy(int32_t request, const Words& in, const Words& out)
    {
        return DDrIOSpy(request, in.empty() ? nullptr : in.data(), Bytes(in),
                        out.empty() ? nullptr : out.data(), Bytes(out));
    }
};

TEST_F(DDrIOSpyTest, RequestsNamedByTheirCode)
{
    struct Case
    {
        uint32_t code;
        const char* line;
    };
    const Case cases[] = {
        {0x80002000, "IOCTL_ACQEND_WAITFOR\n"},     {0x80002020, "IOCTL_FIND_DEVICES\n"},
        {0x80002024, "IOCTL_GET_NUMBER_DEVICES\n"}, {0x80002040, "IOCTL_GET_RESOURCES\n"},
        {0x80002044, "IOCTL_GET_VERSION\n"},        {0x80002050, "IOCTL_INIT\n"},
        {0x8000205C, "IOCTL_PROCESS_WAITFOR\n"},    {0x80002064, "IOCTL_RESTORE_BARS\n"},
        {0x80002080, "IOCTL_GET_RESOURCES_64\n"},   {0x8000208C, "IOCTL_INTRPT_STATUS\n"},
        {0x80002108, "IOCTL(-2147475192)\n"},       {0x80002004, "IOCTL(-2147475452)\n"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(Spy(Packed(entry.code, 5), {}, {}), 0);
        EXPECT_EQ(Spied(), Lines{std::string("DevNbr 0x5: ") + entry.line}) << std::hex << entry.code;
    }
}

// The device number sits in bits 16 to 27 of the request.
TEST_F(DDrIOSpyTest, DeviceNumberOfTheRequest)
{
    for (const int32_t device : {0, 1, 0xAB, 0xFFF}) {
        Spy(Packed(0x80002050, device), {}, {});
        char expected[64];
        std::snprintf(expected, sizeof expected, "DevNbr 0x%X: IOCTL_INIT\n", static_cast<unsigned>(device));
        EXPECT_EQ(Spied(), Lines{expected}) << device;
    }
}

TEST_F(DDrIOSpyTest, BlockTransfersNameAddressAndCount)
{
    struct Case
    {
        uint32_t code;
        const char* line;
    };
    const Case cases[] = {
        {0x80002100, "IOCTL_READ:  (s32*)[4096] <= 0x0020\n"},
        {0x80002104, "IOCTL_READ:  (s32*)[4096] <= 0x0020\n"},
        {0x8000210A, " IOCTL_READ_DMA: (s32*)[4096] <= 0x0020\n"},
        {0x80002140, "IOCTL_WRITE_BLK:  (s32*)[4096] => 0x0020\n"},
        {0x80002144, "IOCTL_WRITE_BLK:  (s32*)[4096] => 0x0020\n"},
        {0x80002149, "IOCTL_WRITE_DMA:  (s32*)[4096] => 0x0020\n"},
    };
    for (const Case& entry : cases) {
        Spy(Packed(entry.code, 2), {0x20, 4096, 7}, {});
        EXPECT_EQ(Spied(), Lines{std::string("DevNbr 0x2: ") + entry.line}) << std::hex << entry.code;
    }
    Spy(Packed(0x80002100, 2), {static_cast<int32_t>(0x12345678), -1}, {});
    EXPECT_EQ(Spied(), Lines{"DevNbr 0x2: IOCTL_READ:  (s32*)[-1] <= 0x12345678\n"});
}

// An input too short for address and count names the transfer alone.
TEST_F(DDrIOSpyTest, ShortTransferInputIsNamedWithoutItsWords)
{
    Spy(Packed(0x80002100, 1), {0x20}, {});
    Spy(Packed(0x8000210A, 1), {}, {});
    Spy(Packed(0x80002144, 1), {}, {});
    Spy(Packed(0x80002149, 1), {}, {});
    const int32_t word = 0x20;
    DDrIOSpy(Packed(0x80002104, 1), &word, 7, nullptr, 0);
    EXPECT_EQ(Spied(), (Lines{"DevNbr 0x1: IOCTL_READ:\n", "DevNbr 0x1:  IOCTL_READ_DMA:\n",
                              "DevNbr 0x1: IOCTL_WRITE_BLK:\n", "DevNbr 0x1: IOCTL_WRITE_DMA:\n",
                              "DevNbr 0x1: IOCTL_READ:\n"}));
}

TEST_F(DDrIOSpyTest, ReadWriteListLineByCommand)
{
    const Words in = {7,
                      0,
                      Command(0x0, 0x10),
                      static_cast<int32_t>(0xDEADBEEF),
                      Command(0x1, 0x0FFFFFFF),
                      4,
                      Command(0x2, 0x24),
                      -2,
                      Command(0x3, 0x8),
                      0x55,
                      Command(0x4, 0x2C),
                      0,
                      Command(0x5, 0),
                      250,
                      Command(0x9, 0x30),
                      1};
    const Words out = {0x11, static_cast<int32_t>(0xFFFFFFFF), 0x33, 0x44};
    EXPECT_EQ(Spy(Packed(0x80002114, 3), in, out), 7);
    EXPECT_EQ(Spied(),
              (Lines{"DevNbr 0x3: IOCTL_READ_WRITE\n", "DevNbr 0x3:   DDR_WRITE_DEV 0xdeadbeef => 0x0010\n",
                     "DevNbr 0x3:   DDR_READ_DEV_INC 0x11 <= 0xfffffff[4]\n",
                     "DevNbr 0x3:   DDR_READ_DEV_FIXED 0xffffffff <= 0x0024[-2]\n",
                     "DevNbr 0x3:   DDR_WRITE_IFACE 0x55 => 0x0008\n",
                     "DevNbr 0x3:   DDR_READ_IFACE 0x33 <= 0x002c\n", "DevNbr 0x3:   DDR_WAIT_1USEC 250\n"}));
}

// Each read command shows the next output word, one per command whatever its
// count: after a read of three words, the next read shows the first read's
// second word, not a word of its own.
TEST_F(DDrIOSpyTest, EachReadCommandTakesOneOutputWordWhateverItsCount)
{
    const Words in = {3, 7, Command(0x2, 0x10), 3, Command(0x1, 0x20), 3, Command(0x4, 0x30), 1};
    const Words out = {0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3, 0xC1};
    EXPECT_EQ(Spy(Packed(0x80002114, 2), in, out), 3);
    EXPECT_EQ(Spied(),
              (Lines{"DevNbr 0x2: IOCTL_READ_WRITE\n", "DevNbr 0x2:   DDR_READ_DEV_FIXED 0xa1 <= 0x0010[3]\n",
                     "DevNbr 0x2:   DDR_READ_DEV_INC 0xa2 <= 0x0020[3]\n",
                     "DevNbr 0x2:   DDR_READ_IFACE 0xa3 <= 0x0030\n"}));
}

// A read whose result word the output does not hold is logged without a
// value: no output at all, an output shorter than the reads, a length that
// ends inside a word.
TEST_F(DDrIOSpyTest, ReadsBeyondTheOutputHaveNoValue)
{
    const Words in = {3, 0, Command(0x1, 0x10), 2, Command(0x4, 0x14), 0, Command(0x2, 0x18), 1};
    EXPECT_EQ(Spy(Packed(0x80002114, 0), in, {}), 3);
    EXPECT_EQ(Spied(),
              (Lines{"DevNbr 0x0: IOCTL_READ_WRITE\n", "DevNbr 0x0:   DDR_READ_DEV_INC <= 0x0010[2]\n",
                     "DevNbr 0x0:   DDR_READ_IFACE <= 0x0014\n",
                     "DevNbr 0x0:   DDR_READ_DEV_FIXED <= 0x0018[1]\n"}));
    const Words out = {0x61, 0x62};
    EXPECT_EQ(DDrIOSpy(Packed(0x80002114, 0), in.data(), Bytes(in), out.data(), 7), 3);
    EXPECT_EQ(Spied(),
              (Lines{"DevNbr 0x0: IOCTL_READ_WRITE\n", "DevNbr 0x0:   DDR_READ_DEV_INC 0x61 <= 0x0010[2]\n",
                     "DevNbr 0x0:   DDR_READ_IFACE <= 0x0014\n",
                     "DevNbr 0x0:   DDR_READ_DEV_FIXED <= 0x0018[1]\n"}));
    EXPECT_EQ(DDrIOSpy(Packed(0x80002114, 0), in.data(), Bytes(in), nullptr, 64), 3);
    EXPECT_EQ(Spied().size(), 4u);
}

// The list's count never reaches past the pairs the input holds.
TEST_F(DDrIOSpyTest, MalformedListsStopAtTheirInput)
{
    const Words claimsMore = {1000, 0, Command(0x0, 0x4), 9, Command(0x3, 0x8)};
    EXPECT_EQ(Spy(Packed(0x80002114, 1), claimsMore, {}), 1);
    EXPECT_EQ(Spied(),
              (Lines{"DevNbr 0x1: IOCTL_READ_WRITE\n", "DevNbr 0x1:   DDR_WRITE_DEV 0x9 => 0x0004\n"}));
    for (const Words& in :
         {Words{}, Words{2}, Words{-1, 0, Command(0x0, 0x4), 9}, Words{0, 0, Command(0x0, 0x4), 9}}) {
        EXPECT_EQ(Spy(Packed(0x80002114, 1), in, {}), 0);
        EXPECT_EQ(Spied(), Lines{"DevNbr 0x1: IOCTL_READ_WRITE\n"});
    }
    EXPECT_EQ(DDrIOSpy(Packed(0x80002114, 1), nullptr, 64, nullptr, 64), 0);
    EXPECT_EQ(Spied(), Lines{"DevNbr 0x1: IOCTL_READ_WRITE\n"});
}

TEST_F(DDrIOSpyTest, SilentWhileTheCategoryIsOff)
{
    ASSERT_EQ(DDrIOInterface::Get()->SetAttrLong(0, "logIOControlEnabled", 0, false).GetCode(), VI_SUCCESS);
    const Words in = {2, 0, Command(0x1, 0x10), 2, Command(0x0, 0x4), 1};
    EXPECT_EQ(Spy(Packed(0x80002114, 1), in, {}), 2);
    Spy(Packed(0x80002050, 1), {}, {});
    EXPECT_TRUE(g_spied.empty());
}

} // namespace driver_io_spy_test
