#include "DDrLogicDevEEPROM_SPI.h"

#include "LogTestFolder.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "FailingAllocations.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "SpiEepromTestDevice.h"
#include "TestSafetyKey.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace eeprom_spi_test {

using pcimodel::SerialEepromSpi;
using Spi = DDrLogicDevEEPROM_SPI;

constexpr Spi::Verify Verified{1};
constexpr Spi::Verify Unverified{0};

class EepromSpiTest : public testing::Test
{
protected:
    explicit EepromSpiTest(uint32_t chips = 1, int32_t index = 0)
        : device(chips), control(device), eeprom(index, Spi::Standard32K, &control)
    {}

    SerialEepromSpi& Chip() { return device.moduleEeproms[0]; }
    std::vector<uint8_t> Bytes(uint32_t address, uint32_t count)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t k = 0; k < count; ++k) {
            bytes.push_back(Chip().Byte(address + k));
        }
        return bytes;
    }
    std::vector<int32_t> ReadBack(int32_t address, uint32_t count, int32_t dataSize)
    {
        std::vector<int32_t> values(count, 0x55555555);
        EXPECT_EQ(eeprom.Read(address, count, dataSize, values.data()), VI_SUCCESS);
        return values;
    }

    TestSafetyKey key;
    SpiEepromTestDevice device;
    HW_Control control;
    Spi eeprom;
};

TEST_F(EepromSpiTest, WritesAreRefusedWhileTheSafetyLockIsOn)
{
    const int32_t value = 0x12345678;
    ASSERT_EQ(eeprom.Write(4, 1, 32, Verified, &value), VI_SUCCESS);
    DDrIOInterface::Get()->ToggleSafetyLock();
    const int32_t other = 0x0BADCAFE;
    EXPECT_EQ(eeprom.Write(4, 1, 32, Verified, &other), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(eeprom.Write(8192, 1, 32, Verified, &other), VI_ERROR_PARAMETER3) << "arguments come first";
    EXPECT_EQ(Chip().WriteCycles().size(), 1u) << "no write cycle reached the chip";
    EXPECT_EQ(ReadBack(4, 1, 32), std::vector<int32_t>{value}) << "reads stay open";
    DDrIOInterface::Get()->ToggleSafetyLock();
}

TEST_F(EepromSpiTest, SizesOfTheEeprom)
{
    EXPECT_EQ(Spi::GetMemorySizeInBytes(Spi::Standard32K), 32768);
    EXPECT_EQ(Spi::GetMemorySizeInLong(), 8192);
    EXPECT_EQ(Spi::GetWritePageSizeInBytes(Spi::Standard32K), 64);
    EXPECT_EQ(control.Size(), 1u);
}

TEST_F(EepromSpiTest, WordsCrossingAPageGoOutAsTwoChunks)
{
    const std::vector<int32_t> values{0x01020304, static_cast<int32_t>(0xA0B0C0D0), -1};
    ASSERT_EQ(eeprom.Write(15, 3, 32, Verified, values.data()), VI_SUCCESS);
    ASSERT_EQ(Chip().WriteCycles().size(), 2u);
    EXPECT_EQ(Chip().WriteCycles()[0].address, 60u);
    EXPECT_EQ(Chip().WriteCycles()[0].bytes, 4u);
    EXPECT_EQ(Chip().WriteCycles()[1].address, 64u);
    EXPECT_EQ(Chip().WriteCycles()[1].bytes, 8u);
    EXPECT_EQ(Bytes(60, 8), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0}));
    EXPECT_EQ(ReadBack(15, 3, 32), values);
    // Every list fits one request, and nothing sleeps: the settling is in the lists.
    EXPECT_LE(device.longestList, HW_Control::MaxChunk);
    EXPECT_EQ(device.sleptMicroseconds, 0);
}

TEST_F(EepromSpiTest, TheLastWordIsReachable)
{
    const int32_t value = 0x11223344;
    ASSERT_EQ(eeprom.Write(8191, 1, 32, Verified, &value), VI_SUCCESS);
    EXPECT_EQ(ReadBack(8191, 1, 32), std::vector<int32_t>{value});
    EXPECT_EQ(Bytes(32764, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

struct DataSizeCase
{
    int32_t dataSize;
    uint32_t readBack;
    std::vector<uint8_t> bytes;
};

TEST_F(EepromSpiTest, EachDataSizeStoresItsBitsAndReadsThemBackInPlace)
{
    const DataSizeCase cases[] = {
        {8, 0x00000078, {0x78}},
        {-8, 0x12000000, {0x12}},
        {16, 0x00005678, {0x56, 0x78}},
        {-16, 0x12340000, {0x12, 0x34}},
        {24, 0x00345678, {0x34, 0x56, 0x78}},
        {-24, 0x12345600, {0x12, 0x34, 0x56}},
        {32, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
    };
    int32_t address = 0;
    for (const DataSizeCase& c : cases) {
        SCOPED_TRACE(c.dataSize);
        const int32_t values[2] = {0x12345678, 0x12345678};
        ASSERT_EQ(eeprom.Write(address, 2, c.dataSize, Verified, values), VI_SUCCESS);
        std::vector<uint8_t> both = c.bytes;
        both.insert(both.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(Bytes(4 * static_cast<uint32_t>(address), static_cast<uint32_t>(both.size())), both);
        const auto expected = static_cast<int32_t>(c.readBack);
        EXPECT_EQ(ReadBack(address, 2, c.dataSize), (std::vector<int32_t>{expected, expected}));
        address += 2;
    }
}

TEST_F(EepromSpiTest, TwentyFourBitValuesFollowThePagesByteByByte)
{
    const std::vector<int32_t> values{0x00ABCDEF, 0x00123456, 0x00FEDCBA};
    ASSERT_EQ(eeprom.Write(15, 3, 24, Verified, values.data()), VI_SUCCESS);
    ASSERT_EQ(Chip().WriteCycles().size(), 2u);
    EXPECT_EQ(Chip().WriteCycles()[0].bytes, 4u);
    EXPECT_EQ(Chip().WriteCycles()[1].bytes, 5u);
    EXPECT_EQ(Bytes(60, 9), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 0x12, 0x34, 0x56, 0xFE, 0xDC, 0xBA}));
}

struct ArgumentCase
{
    const char* name;
    int32_t address;
    uint32_t count;
    int32_t dataSize;
    int32_t read;
    int32_t write;
};

TEST_F(EepromSpiTest, ArgumentsAreCheckedWithoutWrapping)
{
    const ArgumentCase cases[] = {
        {"past the end", 8192, 1, 32, VI_ERROR_PARAMETER3, VI_ERROR_PARAMETER3},
        {"negative address", -1, 1, 32, VI_ERROR_PARAMETER3, VI_ERROR_PARAMETER3},
        {"address wrapping to 0", 0x40000000, 1, 32, VI_ERROR_PARAMETER3, VI_ERROR_PARAMETER3},
        {"one word too many", 8191, 2, 32, VI_ERROR_PARAMETER4, VI_ERROR_PARAMETER4},
        {"count wrapping to 0 bytes", 0, 0x40000000, 32, VI_ERROR_PARAMETER4, VI_ERROR_PARAMETER4},
        {"count at the top", 0, 0xFFFFFFFF, 8, VI_ERROR_PARAMETER4, VI_ERROR_PARAMETER4},
        {"size -32", 0, 1, -32, VI_ERROR_PARAMETER5, VI_ERROR_PARAMETER5},
        {"size 12", 0, 1, 12, VI_ERROR_PARAMETER5, VI_ERROR_PARAMETER5},
        {"most negative size", 0, 0, INT32_MIN, VI_ERROR_PARAMETER5, VI_ERROR_PARAMETER5},
        {"nothing to write", 0, 0, 32, VI_SUCCESS, VI_ERROR_PARAMETER4},
    };
    int32_t values[2] = {};
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t listsBefore = device.lists;
        EXPECT_EQ(eeprom.Read(c.address, c.count, c.dataSize, values), c.read);
        EXPECT_EQ(eeprom.Write(c.address, c.count, c.dataSize, Verified, values), c.write);
        if (c.read != VI_SUCCESS) {
            EXPECT_EQ(device.lists, listsBefore);
        }
    }
    EXPECT_TRUE(Chip().WriteCycles().empty());
    EXPECT_EQ(eeprom.Read(0, 1, 32, nullptr), MORVANE_ERROR_DATA_ARRAY);
    EXPECT_EQ(eeprom.Write(0, 1, 32, Verified, nullptr), MORVANE_ERROR_DATA_ARRAY);
}

TEST_F(EepromSpiTest, AWriteCycleOfSeveralPollsIsWaitedFor)
{
    Chip().SetBusyStatusReads(7);
    const std::vector<int32_t> values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    ASSERT_EQ(eeprom.Write(0, 17, 32, Unverified, values.data()), VI_SUCCESS);
    EXPECT_EQ(Chip().WriteCycles().size(), 2u);
    EXPECT_EQ(ReadBack(0, 17, 32), values);
}

TEST_F(EepromSpiTest, AWriteThatNeverFinishesFailsAfterFiveHundredPolls)
{
    Chip().SetWriteNeverEnds(true);
    const std::vector<int32_t> values{1, 2, 3};
    const uint32_t listsBefore = device.lists;
    EXPECT_EQ(eeprom.Write(15, 3, 32, Unverified, values.data()), MORVANE_ERROR_IO_WRITE);
    // Write enable, 500 status polls, write disable; the second page is not tried.
    EXPECT_EQ(device.lists - listsBefore, 502u);
    EXPECT_EQ(Chip().WriteCycles().size(), 1u);
    EXPECT_EQ(Chip().Byte(60), 0xFF);
}

TEST_F(EepromSpiTest, OnlyTheVerificationCatchesALostBlockWrite)
{
    device.dropBlockWrites = true;
    const int32_t value = 0x0BADF00D;
    EXPECT_EQ(eeprom.Write(4, 1, 32, Unverified, &value), VI_SUCCESS);
    EXPECT_EQ(eeprom.Write(4, 1, 32, Verified, &value), MORVANE_ERROR_IO_WRITE);
    EXPECT_TRUE(Chip().WriteCycles().empty());
}

TEST_F(EepromSpiTest, AFailedBlockWriteIsPassedOn)
{
    device.blockWriteStatus = MORVANE_ERROR_IO_WRITE;
    const int32_t value = 0x0BADF00D;
    EXPECT_EQ(eeprom.Write(4, 1, 32, Unverified, &value), MORVANE_ERROR_IO_WRITE);
    int32_t read = 0;
    EXPECT_EQ(eeprom.Read(4, 1, 32, &read), MORVANE_ERROR_IO_WRITE);
    EXPECT_TRUE(Chip().WriteCycles().empty());
}

TEST_F(EepromSpiTest, AFailedRequestIsPassedOn)
{
    device.failure = MORVANE_ERROR_IO_READ;
    device.listsBeforeFailure = 0;
    int32_t values[2] = {};
    EXPECT_EQ(eeprom.Read(0, 2, 32, values), MORVANE_ERROR_IO_READ);
    device.failure = MORVANE_ERROR_IO_WRITE;
    EXPECT_EQ(eeprom.Write(0, 2, 32, Unverified, values), MORVANE_ERROR_IO_WRITE);
    // A status poll that fails ends the write.
    device.failure = MORVANE_ERROR_IO_READ;
    device.listsBeforeFailure = 1;
    EXPECT_EQ(eeprom.Write(0, 2, 32, Unverified, values), MORVANE_ERROR_IO_READ);
}

// A read or a write that runs out of memory, wherever, leaves none of its
// line commands in the board's direct list: the next list, however
// unrelated, would send them first, the words of their reads landing in the
// next caller's buffer.
TEST_F(EepromSpiTest, AnAccessThatRunsOutOfMemoryLeavesNothingQueued)
{
    const int32_t value = 0x12345678;
    for (const bool write : {false, true}) {
        for (long number = 1;; ++number) {
            int32_t values[2] = {};
            {
                const failing_allocations::FailingAllocations failing(number);
                try {
                    if (write) {
                        eeprom.Write(4, 1, 32, Unverified, &value);
                    } else {
                        eeprom.Read(0, 2, 32, values);
                    }
                } catch (const std::bad_alloc&) {
                }
            }
            const bool reached = failing_allocations::failed;
            EXPECT_EQ(control.XListSize(), 0u) << (write ? "write" : "read") << ", allocation " << number;
            control.XListClr();
            if (!reached) {
                break;
            }
        }
    }
}

class EepromSpiSecondDeviceTest : public EepromSpiTest
{
protected:
    EepromSpiSecondDeviceTest() : EepromSpiTest(2, 1) {}
};

TEST_F(EepromSpiSecondDeviceTest, TheIndexChoosesTheChip)
{
    const int32_t value = 0x7E57DA7A;
    ASSERT_EQ(eeprom.Write(2, 1, 32, Verified, &value), VI_SUCCESS);
    EXPECT_TRUE(device.moduleEeproms[0].WriteCycles().empty());
    EXPECT_EQ(device.moduleEeproms[1].Byte(8), 0x7E);
}

// The register log through the driver log's callback channel.
std::vector<std::string> g_spiLogLines;

ViInt32 CollectSpiLogLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_spiLogLines.emplace_back(line);
    return 0;
}

class EepromSpiLogTest : public EepromSpiTest
{
protected:
    void SetUp() override
    {
        DDrIOInterface* io = DDrIOInterface::Get();
        for (const char* name : {"logMvDrv4FileEnabled", "logMvDrv4StdOutEnabled", "logApiEnabled"}) {
            ASSERT_EQ(io->SetAttrLong(0, name, 0, false).GetCode(), VI_SUCCESS);
        }
        ASSERT_EQ(io->SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), VI_SUCCESS);
        ASSERT_EQ(io->SetAttrCallBackString(0, "logMvDrv4File", CollectSpiLogLine, nullptr).GetCode(),
                  VI_SUCCESS);
        DDrLog::SetIsRegLogEnabled(true);
        g_spiLogLines.clear();
    }
    void TearDown() override
    {
        DDrLog::SetIsRegLogEnabled(false);
        DDrIOInterface::Delete(false);
    }
    static std::vector<std::string> Logged()
    {
        std::vector<std::string> lines = LogTestFolder::WithoutTime(g_spiLogLines);
        g_spiLogLines.clear();
        return lines;
    }
};

TEST_F(EepromSpiLogTest, AReadLogsItsFrameButNotItsBits)
{
    int32_t values[2] = {};
    ASSERT_EQ(eeprom.Read(3, 2, -16, values), VI_SUCCESS);
    EXPECT_TRUE(DDrLog::IsRegistersLogEnabled());
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{
                  "DevNbr: --- EEPROM SPI: Read at address: 3, size : 2, dataSize: -16 ---\n",
                  "DevNbr: ---------------------------------------------------------------------\n"}));
    EXPECT_EQ(eeprom.Read(8192, 1, 32, values), VI_ERROR_PARAMETER3);
    EXPECT_TRUE(DDrLog::IsRegistersLogEnabled());
    EXPECT_EQ(Logged(), std::vector<std::string>{
                            "DevNbr: --- EEPROM SPI: Read at address: 8192, size : 1, dataSize: 32 ---\n"});
}

// The read turns the register log off only for its bit-level traffic: one
// that runs out of memory, wherever, leaves the log on for everything after.
TEST_F(EepromSpiLogTest, AReadThatRunsOutOfMemoryLeavesTheLogOn)
{
    for (long number = 1;; ++number) {
        int32_t values[2] = {};
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                eeprom.Read(3, 2, 32, values);
            } catch (const std::bad_alloc&) {
            }
        }
        const bool reached = failing_allocations::failed;
        EXPECT_TRUE(DDrLog::IsRegistersLogEnabled()) << "allocation " << number;
        DDrLog::SetIsRegLogEnabled(true);
        control.XListClr();
        if (!reached) {
            break;
        }
    }
}

} // namespace eeprom_spi_test
