#include "DDrLogicDevEEPROM_SPI_KX826.h"

#include "FailingAllocationsScope.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "SpiEepromTestDevice.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace eeprom_spi_kx826_test {

using Kx826 = DDrLogicDevEEPROM_SPI_KX826;

constexpr int32_t BoardId = 3;
// Bits of the bridge register that are not the EEPROM's, and its lines left
// set (deselected, clock and data high) by whoever used it last.
constexpr uint32_t OtherBridgeBits = 0x000000A5;
constexpr uint32_t LeftLines = 0x0F010000;

class EepromKx826Test : public testing::Test
{
protected:
    EepromKx826Test() : attributes(1), control(device, BoardId, nullptr)
    {
        device.bridgeEeprom.WriteRegister(OtherBridgeBits | LeftLines);
        eeprom = std::make_unique<Kx826>(attributes, &control);
    }

    std::vector<uint8_t> Bytes(uint32_t address, uint32_t count)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t k = 0; k < count; ++k) {
            bytes.push_back(device.bridgeEeprom.Byte(address + k));
        }
        return bytes;
    }

    SpiEepromTestDevice device;
    UTlAttrList attributes;
    HW_Control control;
    std::unique_ptr<Kx826> eeprom;
};

TEST_F(EepromKx826Test, ValuesGoToFourByteSlotsMostSignificantFirst)
{
    const std::vector<int32_t> values{0x01020304, static_cast<int32_t>(0xCAFEBABE), 0};
    ASSERT_EQ(eeprom->PutConf(values.data(), 3), VI_SUCCESS);
    EXPECT_EQ(Bytes(0, 12), (std::vector<uint8_t>{1, 2, 3, 4, 0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0}));
    EXPECT_EQ(device.bridgeEeprom.WriteCycles().size(), 3u);
    std::vector<int32_t> readBack(3, -1);
    ASSERT_EQ(eeprom->GetConf(readBack.data(), 3), VI_SUCCESS);
    EXPECT_EQ(readBack, values);
    // The bridge's other bits are kept, and every list fits one request.
    EXPECT_EQ(device.bridgeEeprom.ReadRegister() & 0xFF, OtherBridgeBits);
    EXPECT_LE(device.longestList, HW_Control::MaxChunk);
}

TEST_F(EepromKx826Test, AWholeReadAndAWholeWriteStopAtTheEnd)
{
    device.bridgeEeprom.SetBusyStatusReads(0);
    std::vector<int32_t> values(10000);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int32_t>(0x10000000 + i);
    }
    ASSERT_EQ(eeprom->PutConf(values.data(), 10000), VI_SUCCESS);
    EXPECT_EQ(device.bridgeEeprom.WriteCycles().size(), 8192u);
    EXPECT_EQ(Bytes(32764, 4), (std::vector<uint8_t>{0x10, 0x00, 0x1F, 0xFF}));

    std::vector<int32_t> readBack(10000, -1);
    ASSERT_EQ(eeprom->GetConf(readBack.data(), 10000), VI_SUCCESS);
    EXPECT_EQ(readBack[0], values[0]);
    EXPECT_EQ(readBack[8190], values[8190]);
    EXPECT_EQ(readBack[8191], values[8191]);
    EXPECT_EQ(readBack[8192], -1);
}

// Counts around the end of the EEPROM: a read fills as many values as it
// asks for up to the last one the EEPROM holds, and nothing behind them.
TEST_F(EepromKx826Test, AReadFillsEveryValueUpToTheLastOne)
{
    constexpr uint32_t Size = Kx826::Values;
    for (uint32_t i = 0; i < Size; ++i) {
        const uint32_t value = 0xA5000000u + i;
        for (uint32_t k = 0; k < 4; ++k) {
            device.bridgeEeprom.SetByte(4 * i + k, static_cast<uint8_t>(value >> (24 - 8 * k)));
        }
    }
    const struct
    {
        uint32_t count;
        uint32_t filled;
    } cases[] = {{0, 0}, {1, 1}, {Size - 1, Size - 1}, {Size, Size}, {Size + 1, Size}};
    for (const auto& c : cases) {
        std::vector<int32_t> readBack(Size + 2, -1);
        ASSERT_EQ(eeprom->GetConf(readBack.data(), c.count), VI_SUCCESS) << c.count;
        for (uint32_t i = 0; i < readBack.size(); ++i) {
            const int32_t expected = i < c.filled ? static_cast<int32_t>(0xA5000000u + i) : -1;
            ASSERT_EQ(readBack[i], expected) << "count " << c.count << ", value " << i;
        }
    }
}

TEST_F(EepromKx826Test, PublishesItsSizeWhileItLives)
{
    int32_t size = 0;
    EXPECT_EQ(attributes.GetAttrLong(BoardId, "eeprom1Size", &size).GetCode(), VI_SUCCESS);
    EXPECT_EQ(size, 8192);
    EXPECT_EQ(attributes.SetAttrLong(BoardId, "eeprom1Size", 10, false).GetCode(),
              MORVANE_ERROR_ATTR_IS_READ_ONLY);
    eeprom.reset();
    EXPECT_EQ(attributes.GetAttrLong(BoardId, "eeprom1Size", &size).GetCode(), MORVANE_ERROR_ATTR_NOT_FOUND);
}

TEST_F(EepromKx826Test, AWriteThatNeverFinishesFailsAfterFiveHundredPolls)
{
    device.bridgeEeprom.SetWriteNeverEnds(true);
    const std::vector<int32_t> values{1, 2};
    const uint32_t listsBefore = device.lists;
    EXPECT_EQ(eeprom->PutConf(values.data(), 2), MORVANE_ERROR_IO_WRITE);
    // Prepare, write enable, the write, 500 polls, write disable; the second value is not tried.
    EXPECT_EQ(device.lists - listsBefore, 504u);
    EXPECT_EQ(device.bridgeEeprom.WriteCycles().size(), 1u);
}

TEST_F(EepromKx826Test, AFailedRequestIsPassedOn)
{
    int32_t values[2] = {};
    device.failure = MORVANE_ERROR_IO_READ;
    device.listsBeforeFailure = 1;
    EXPECT_EQ(eeprom->GetConf(values, 2), MORVANE_ERROR_IO_READ);
    device.failure = MORVANE_ERROR_IO_WRITE;
    device.listsBeforeFailure = 0;
    EXPECT_EQ(eeprom->PutConf(values, 2), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(eeprom->GetConf(nullptr, 2), MORVANE_ERROR_DATA_ARRAY);
    EXPECT_EQ(eeprom->PutConf(nullptr, 2), MORVANE_ERROR_DATA_ARRAY);
}

// A read or a write that runs out of memory, wherever, leaves none of its
// line commands in the board's direct list: the next list, however
// unrelated, would send them first, the words of their reads landing in the
// next caller's buffer.
TEST_F(EepromKx826Test, AnAccessThatRunsOutOfMemoryLeavesNothingQueued)
{
    for (const bool write : {false, true}) {
        for (long number = 1;; ++number) {
            int32_t values[2] = {0x11223344, 0x55667788};
            {
                const failing_allocations::FailingAllocations failing(number);
                try {
                    if (write) {
                        eeprom->PutConf(values, 1);
                    } else {
                        eeprom->GetConf(values, 2);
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

} // namespace eeprom_spi_kx826_test
