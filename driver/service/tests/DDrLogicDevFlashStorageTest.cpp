#include "DDrLogicDevFlashStorage.h"

#include "DDrDevProgress.h"
#include "DDrLogicDevFlashRegisters.h"
#include "FlashTestDevice.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "SettingHold.h"
#include "TestSafetyKey.h"
#include "TestTraceDevice.h"
#include "UTlFunc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace flash_storage_test {

using Storage = DDrLogicDevFlashStorage;
using Controller = pcimodel::FlashController;

constexpr uint32_t DataZoneWords = 0x2000 / 4;

// The data zones of a controller on a module's registers.
class FlashStorageTest : public testing::Test
{
protected:
    FlashStorageTest() : control(device, 1, nullptr), registers(&control), storage(progress, &registers, 0) {}

    std::vector<int32_t> RandomWords(uint32_t count, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::vector<int32_t> words(count);
        for (int32_t& word : words) {
            word = static_cast<int32_t>(random());
        }
        return words;
    }

    FlashTestDevice device;
    HW_Control control;
    DDrDevProgress progress;
    DDrLogicDevFlashRegisters registers;
    Storage storage;
};

class FlashStorageKeyTest : public FlashStorageTest
{
protected:
    TestSafetyKey key;
};

TEST_F(FlashStorageKeyTest, AZoneIsWrittenReadBackAndErased)
{
    uint32_t words = 0;
    ASSERT_EQ(storage.LocationSizeInWords(2, &words, 1).GetCode(), VI_SUCCESS);
    ASSERT_EQ(words, DataZoneWords);
    std::vector<int32_t> data = RandomWords(words, 7);
    ASSERT_EQ(storage.WriteZone(data.data(), words, 2).GetCode(), VI_SUCCESS);
    const std::vector<uint8_t>& bytes = device.flash.Zone(15);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24,
              static_cast<uint32_t>(data[0]))
        << "least significant byte first";
    std::vector<int32_t> back(words, 0);
    ASSERT_EQ(storage.ReadZone(back.data(), words, 2).GetCode(), VI_SUCCESS);
    EXPECT_EQ(back, data);
    EXPECT_EQ(storage.EraseZone(2).GetCode(), VI_SUCCESS);
}

// A caller's array larger than the zone takes the zone whole, whatever its
// count of words: the controller sends only the zone's bytes, so an array of
// the zone's size is all these reads write into.
TEST_F(FlashStorageKeyTest, AnArrayOfAQuarterOfTheAddressSpaceOrMoreReadsTheWholeZone)
{
    std::vector<int32_t> data = RandomWords(DataZoneWords, 11);
    ASSERT_EQ(storage.WriteZone(data.data(), DataZoneWords, 1).GetCode(), VI_SUCCESS);
    for (const uint32_t words : {0x40000000u, 0x40000001u, 0x7FFFFFFFu}) {
        std::vector<int32_t> back(DataZoneWords, 0);
        EXPECT_EQ(storage.ReadZone(back.data(), words, 1).GetCode(), VI_SUCCESS) << words;
        EXPECT_EQ(back, data) << words;
    }
}

// The erase's check of the failure bit reads the control register: a read
// that failed brought no word, and the 0 it left shows no failure, so an
// erase never checked was answered as done.
TEST_F(FlashStorageKeyTest, AnEraseWhoseCheckReadFailsAnswersTheFailure)
{
    const auto control = static_cast<uint32_t>(DDrLogicDevFlashRegisters::FirstAddress +
                                               4 * DDrLogicDevFlashRegisters::Control);
    EXPECT_EQ(storage.InternalEraseZone(14), 0);
    device.failReadOf = control;
    EXPECT_EQ(storage.InternalEraseZone(14), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.failReadOf, 0u) << "the check's read was made";
    EXPECT_EQ(storage.InternalEraseZone(14), 0);
}

// The end bits of a zone read, write or erase stay set until the next
// command reaches the controller. A command the module refused sent
// nothing: the busy poll found the controller idle and the end bit of the
// transfer before ended this one, so a read answered success with none of
// the zone's bytes (the idle data port answers 0xFF), and a write or an
// erase answered success for a zone never touched. The refused command's
// status is the answer.
TEST_F(FlashStorageKeyTest, AZoneCommandTheModuleRefusedAnswersTheRefusal)
{
    device.flash.SetZoneSize(14, 8);
    const std::vector<int32_t> first = RandomWords(2, 9);
    const std::vector<int32_t> second = RandomWords(2, 10);
    const auto bytesOf = [](const std::vector<int32_t>& words) {
        std::vector<uint8_t> bytes;
        for (const int32_t word : words) {
            for (int32_t k = 0; k < 4; ++k) {
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(word) >> (8 * k)));
            }
        }
        return bytes;
    };
    const auto refused = [&](const char* name, const std::function<int32_t()>& transfer) {
        SCOPED_TRACE(name);
        ASSERT_EQ(transfer(), 0) << "answered";
        device.failWriteOf = DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::Command;
        const uint32_t commands = device.commands;
        EXPECT_EQ(transfer(), MORVANE_ERROR_IO_WRITE);
        EXPECT_EQ(device.commands, commands) << "the command was refused";
    };
    std::vector<int32_t> data;
    refused("write", [&] {
        data = data.empty() ? first : second;
        storage.SetDataObject(data.data(), 8);
        return storage.InternalWriteZone(14);
    });
    EXPECT_EQ(device.flash.Zone(14), bytesOf(first)) << "the zone holds the write before";
    std::vector<int32_t> back(2, 0);
    refused("read", [&] {
        back.assign(2, 0);
        storage.SetDataObject(back.data(), 8);
        return storage.InternalReadZone(14);
    });
    EXPECT_EQ(back, (std::vector<int32_t>(2, 0))) << "no byte of a zone never read";
    refused("erase", [&] { return storage.InternalEraseZone(14); });
}

// The zone's bytes come from the data port one read each. A read the module
// refused brought no byte, and the controller still holds the one it did
// not send: the 0 it left went into the caller's words and every byte after
// it was shifted by one, and an array larger than the zone still reached
// the zone's end, so the read answered success with data the flash never
// held. The refused read's status is the answer, and no byte from it on is
// written. Before the zone's bytes the two table updates read 2 x 2048
// bytes and the zone table 16 x 6.
TEST_F(FlashStorageKeyTest, AZoneReadWhoseDataReadTheModuleRefusedAnswersTheRefusal)
{
    constexpr uint32_t BeforeZone = 2 * 2 * Storage::TableEntries + 16 * 6;
    constexpr uint32_t Data =
        DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::DataPort;
    constexpr int32_t Untouched = 0x5A5A5A5A;
    device.flash.SetZoneSize(14, 8);
    const std::vector<int32_t> data = RandomWords(2, 21);
    std::vector<int32_t> written = data;
    ASSERT_EQ(storage.WriteZone(written.data(), 2, 1).GetCode(), VI_SUCCESS);
    struct Case
    {
        uint32_t words;   // the caller's array; 3 is larger than the zone
        uint32_t refused; // the byte of the zone whose read is refused
    };
    for (const Case c : {Case{3, 0}, Case{3, 2}, Case{3, 7}, Case{2, 5}}) {
        SCOPED_TRACE(testing::Message() << c.words << " words, byte " << c.refused);
        std::vector<int32_t> back(c.words, Untouched);
        device.failReadOf = Data;
        device.failReadAfter = BeforeZone + c.refused;
        EXPECT_EQ(storage.ReadZone(back.data(), c.words, 1).GetCode(), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(device.failReadOf, 0u) << "the zone's byte was refused";
        std::vector<int32_t> expected(c.words, Untouched);
        for (uint32_t k = 0; k < c.refused; ++k) {
            const uint32_t shift = 8 * (k % 4);
            const uint32_t byte = static_cast<uint32_t>(data[k / 4]) >> shift & 0xFF;
            expected[k / 4] = static_cast<int32_t>(
                (static_cast<uint32_t>(expected[k / 4]) & ~(0xFFu << shift)) | byte << shift);
        }
        EXPECT_EQ(back, expected) << "only the bytes that came";
    }
    std::vector<int32_t> back(3, 0);
    ASSERT_EQ(storage.ReadZone(back.data(), 3, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(std::vector<int32_t>(back.begin(), back.begin() + 2), data);
}

TEST_F(FlashStorageKeyTest, AWordCountThatDoesNotFitTheZoneIsRefused)
{
    std::vector<int32_t> data(DataZoneWords + 1, 1);
    const uint32_t commands = device.commands;
    EXPECT_EQ(storage.WriteZone(data.data(), DataZoneWords - 1, 1).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(storage.WriteZone(data.data(), DataZoneWords + 1, 1).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(storage.ReadZone(data.data(), DataZoneWords - 1, 1).GetCode(), VI_ERROR_PARAMETER4);
    EXPECT_EQ(device.commands, commands);
    EXPECT_EQ(device.flash.PagesWritten(), 0u);
}

TEST_F(FlashStorageKeyTest, ZonesOutsideTheStorageNeverReachTheController)
{
    const uint32_t commands = device.commands;
    for (const int32_t zone : {-1, 0, 13, 16, 30}) {
        SCOPED_TRACE(zone);
        storage.SetDataObject(nullptr, 0);
        EXPECT_EQ(storage.InternalReadZone(zone), MORVANE_ERROR_PARAM_STRING_INVALID);
        EXPECT_EQ(storage.InternalWriteZone(zone), MORVANE_ERROR_PARAM_STRING_INVALID);
        EXPECT_EQ(storage.InternalEraseZone(zone), MORVANE_ERROR_PARAM_STRING_INVALID);
    }
    device.flash.SetZoneCount(15);
    EXPECT_EQ(storage.InternalEraseZone(15), MORVANE_ERROR_PARAM_STRING_INVALID) << "not below register 4";
    device.flash.SetZoneCount(17);
    EXPECT_EQ(storage.InternalEraseZone(14), MORVANE_ERROR_FLASH_FAILURE);
    uint32_t bytes = 1;
    EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), MORVANE_ERROR_FLASH_FAILURE);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(device.commands, commands);
}

TEST_F(FlashStorageTest, WritesErasesAndTableClearsNeedTheKey)
{
    std::vector<int32_t> data(DataZoneWords, 5);
    const uint32_t commands = device.commands;
    EXPECT_EQ(storage.WriteZone(data.data(), DataZoneWords, 1).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(storage.EraseZone(1).GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(storage.ClearTranslationTable().GetCode(), MORVANE_ERROR_NO_ACCESS);
    EXPECT_EQ(device.commands, commands);
    EXPECT_EQ(device.flash.TablesReceived(), 0u);
    std::vector<int32_t> back(DataZoneWords, 0);
    EXPECT_EQ(storage.ReadZone(back.data(), DataZoneWords, 1).GetCode(), VI_SUCCESS) << "reads stay open";
}

TEST_F(FlashStorageKeyTest, AReadThatNeverEndsTimesOut)
{
    device.flash.SetZoneSize(14, 8);
    std::vector<int32_t> data{1, 2};
    ASSERT_EQ(storage.WriteZone(data.data(), 2, 1).GetCode(), VI_SUCCESS);
    device.flash.SetZoneSize(14, 0x2000);
    std::vector<int32_t> back(2, 0);
    storage.SetDataObject(back.data(), 8);
    EXPECT_EQ(storage.InternalReadZone(14), MORVANE_ERROR_FLASH_ACCESS_TIMEOUT);
    EXPECT_EQ(back, data);
    EXPECT_LE(device.waitedMicroseconds, 200000u);
}

TEST_F(FlashStorageKeyTest, AStuckControllerTimesOut)
{
    device.flash.SetStuckBusy(true, false);
    std::vector<int32_t> data(DataZoneWords, 5);
    EXPECT_EQ(storage.WriteZone(data.data(), DataZoneWords, 1).GetCode(), MORVANE_ERROR_FLASH_ACCESS_TIMEOUT);
}

TEST_F(FlashStorageKeyTest, ABadBlockMidWriteIsReplacedAndTheWriteRetried)
{
    device.flash.FailBlockOnWrite(Controller::BlockOf(14, 2));
    std::vector<int32_t> data = RandomWords(DataZoneWords, 3);
    ASSERT_EQ(storage.WriteZone(data.data(), DataZoneWords, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(storage.GetReplacedBlocks(), 1);
    EXPECT_EQ(device.flash.TablesReceived(), 1u);
    const uint16_t entry = device.flash.Table()[Controller::BlockOf(14, 2)];
    EXPECT_EQ(entry & Storage::GoodBit, 0);
    EXPECT_EQ(device.flash.Table()[entry & Storage::BlockMask] & 0xC00, 0xC00);
    std::vector<int32_t> back(DataZoneWords, 0);
    ASSERT_EQ(storage.ReadZone(back.data(), DataZoneWords, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(back, data);
}

// A page that failed sets the end and failure bits of the control register
// together; once the end bit is seen, the write checks the failure bit. A
// read of it that failed brought no word, and the 0 it left showed no
// failure: the write of a page that failed was answered as done, so that
// the zone write never replaced the block that failed. After the write
// command the control register is read for the busy poll, the end bit, the
// failure bit.
TEST_F(FlashStorageKeyTest, AWriteWhoseFailureCheckReadFailsAnswersTheFailure)
{
    const auto control = static_cast<uint32_t>(DDrLogicDevFlashRegisters::FirstAddress +
                                               4 * DDrLogicDevFlashRegisters::Control);
    struct Case
    {
        uint32_t passing; // the reads of the control register before the one refused
        int32_t code;
    };
    for (const Case& c : {Case{UINT32_MAX, MORVANE_ERROR_FLASH_WRITE}, Case{0, MORVANE_ERROR_FLASH_WRITE},
                          Case{1, MORVANE_ERROR_FLASH_WRITE}, Case{2, MORVANE_ERROR_IO_READ}}) {
        SCOPED_TRACE(c.passing);
        FlashTestDevice module;
        HW_Control moduleControl(module, 1, nullptr);
        DDrLogicDevFlashRegisters moduleRegisters(&moduleControl);
        Storage moduleStorage(progress, &moduleRegisters, 0);
        module.flash.SetZoneSize(14, 8);
        module.flash.FailBlockOnWrite(Controller::BlockOf(14, 0));
        module.failReadOf = control;
        module.failReadAfter = c.passing;
        std::vector<int32_t> data = RandomWords(2, 5);
        moduleStorage.SetDataObject(data.data(), 8);
        EXPECT_EQ(moduleStorage.InternalWriteZone(14), c.code);
    }
}

TEST_F(FlashStorageKeyTest, AZoneReadBackDifferentIsAWriteFailure)
{
    std::vector<int32_t> data = RandomWords(DataZoneWords, 11);
    for (const uint32_t position : {0u, 0x1FFFu}) {
        SCOPED_TRACE(position);
        device.flash.CorruptByte(position);
        EXPECT_EQ(storage.WriteZone(data.data(), DataZoneWords, 2).GetCode(), MORVANE_ERROR_FLASH_WRITE);
    }
    device.flash.CorruptByte(UINT32_MAX);
    EXPECT_EQ(storage.WriteZone(data.data(), DataZoneWords, 2).GetCode(), VI_SUCCESS);
}

// A zone whose size is no whole number of words takes the caller's last
// word in part: the bytes past its end are stored nowhere, and the
// read-back cannot hold them.
TEST_F(FlashStorageKeyTest, AZoneOfPartWordsComparesOnlyItsOwnBytes)
{
    const std::vector<uint8_t> written{1, 2, 3, 4, 5, 6, 7, 8};
    for (const uint32_t bytes : {5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(bytes);
        device.flash.SetZoneSize(14, bytes);
        std::vector<int32_t> data{0x04030201, 0x08070605};
        ASSERT_EQ(storage.WriteZone(data.data(), 2, 1).GetCode(), VI_SUCCESS);
        EXPECT_EQ(device.flash.Zone(14), std::vector<uint8_t>(written.begin(), written.begin() + bytes));
    }
    // A byte of the zone read back wrong is still a failure.
    device.flash.SetZoneSize(14, 5);
    device.flash.CorruptByte(4);
    std::vector<int32_t> data{0x04030201, 0x08070605};
    EXPECT_EQ(storage.WriteZone(data.data(), 2, 1).GetCode(), MORVANE_ERROR_FLASH_WRITE);
}

TEST_F(FlashStorageKeyTest, AClearedTableIsRebuiltAndSent)
{
    ASSERT_EQ(storage.ClearTranslationTable().GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.flash.TablesReceived(), 1u);
}

// A page that failed leaves the controller waiting for a new table, which
// the driver builds from the one it asks the controller for. A table
// request the module refused asked for nothing: the busy poll found the
// controller idle, the table read from its data port was no table (idle, it
// answers 0xFF, an entry that maps the block onto the last one), and that
// was completed and sent as the controller's new table, mapping every block
// of the flash onto one. The refused request's status is the answer, and no
// table goes out before one was read.
TEST_F(FlashStorageKeyTest, ATableRequestTheModuleRefusedSendsNoTable)
{
    device.flash.SetZoneSize(14, 8);
    std::vector<int32_t> data = RandomWords(2, 5);
    device.flash.FailBlockOnWrite(Controller::BlockOf(14, 0));
    storage.SetDataObject(data.data(), 8);
    ASSERT_EQ(storage.InternalWriteZone(14), MORVANE_ERROR_FLASH_WRITE);
    device.failReadOf = static_cast<uint32_t>(DDrLogicDevFlashRegisters::FirstAddress +
                                              4 * DDrLogicDevFlashRegisters::Control);
    device.failReadAfter = 1;
    EXPECT_EQ(storage.UpdateTranslationTable().GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.failReadOf, 0u) << "the table request was refused";
    EXPECT_EQ(device.flash.TablesReceived(), 0u);
    EXPECT_EQ(storage.UpdateTranslationTable().GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.flash.TablesReceived(), 1u);
    EXPECT_EQ(storage.GetReplacedBlocks(), 1);
    const uint16_t entry = device.flash.Table()[Controller::BlockOf(14, 0)];
    EXPECT_EQ(entry & Storage::GoodBit, 0);
    EXPECT_EQ(device.flash.Table()[Controller::BlockOf(15, 0)] & Storage::BlockMask,
              Controller::BlockOf(15, 0) & Storage::BlockMask)
        << "a good block still serves itself";
}

// The table is read from the data port two bytes an entry. A read the
// module refused brought no byte, and the controller still holds the one it
// did not send: the 0 it left and the shift of the bytes after it made
// entries bad that were good. A refusal at the last byte marked the good
// block 1023 bad and gave it block 1022 as its replacement, and that table
// was sent with success; one at the first made block 0 bad. The refused
// read's status is the answer and no table goes out, whatever the
// controller holds.
TEST_F(FlashStorageTest, ATableReadTheModuleRefusedSendsNoTable)
{
    constexpr uint32_t Data =
        DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::DataPort;
    struct Case
    {
        bool waits;       // the controller waits for a table
        uint32_t refused; // the byte of the table whose read is refused
    };
    for (const Case c :
         {Case{true, 2047}, Case{true, 2046}, Case{true, 0}, Case{true, 1001}, Case{false, 2047}}) {
        SCOPED_TRACE(testing::Message() << c.waits << ", byte " << c.refused);
        FlashTestDevice module;
        HW_Control moduleControl(module, 1, nullptr);
        DDrLogicDevFlashRegisters moduleRegisters(&moduleControl);
        Storage moduleStorage(progress, &moduleRegisters, 0);
        if (c.waits) {
            module.flash.AwaitTable();
        }
        module.failReadOf = Data;
        module.failReadAfter = c.refused;
        EXPECT_EQ(moduleStorage.UpdateTranslationTable().GetCode(), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(module.failReadOf, 0u) << "the table's byte was refused";
        EXPECT_EQ(module.flash.TablesReceived(), 0u);
        ASSERT_EQ(moduleStorage.UpdateTranslationTable().GetCode(), VI_SUCCESS);
        EXPECT_EQ(module.flash.TablesReceived(), c.waits ? 1u : 0u);
        EXPECT_EQ(moduleStorage.GetReplacedBlocks(), 0);
        uint32_t served = 0;
        while (served < Controller::Blocks && module.flash.Table()[served] == (served | Storage::GoodBit)) {
            ++served;
        }
        EXPECT_EQ(served, Controller::Blocks) << "every block good and serving itself";
    }
}

TEST(FlashStorageTableTest, ABadBlockTakesTheHighestFreeGoodBlock)
{
    std::vector<uint16_t> table(Storage::TableEntries);
    for (int32_t i = 0; i < Storage::TableEntries; ++i) {
        table[i] = static_cast<uint16_t>(Storage::GoodBit);
    }
    table[5] = 0;
    int32_t replaced = -1;
    ASSERT_EQ(Storage::CompleteTranslationTable(table.data(), Storage::TableEntries, &replaced), 0);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(table[5], 1023);
    EXPECT_EQ(table[1023], 1023 | 0xC00);
    EXPECT_EQ(table[7], 7 | Storage::GoodBit);
    table[0] = 0;
    EXPECT_EQ(Storage::CompleteTranslationTable(table.data(), Storage::TableEntries, &replaced),
              MORVANE_ERROR_FLASH_WRITE);
    std::vector<uint16_t> allBad(Storage::TableEntries, 0);
    allBad[0] = Storage::GoodBit;
    EXPECT_EQ(Storage::CompleteTranslationTable(allBad.data(), Storage::TableEntries, &replaced),
              MORVANE_ERROR_FLASH_WRITE);
}

TEST_F(FlashStorageTest, ZoneSizesComeFromTheZoneTable)
{
    struct Case
    {
        uint32_t bytes;
        uint32_t words;
    };
    for (const Case c : {Case{0x100000, 262144}, Case{0x100001, 262145}, Case{0, 0}}) {
        device.flash.SetZoneSize(14, c.bytes);
        uint32_t bytes = 1;
        uint32_t words = 1;
        ASSERT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), VI_SUCCESS);
        ASSERT_EQ(storage.LocationSizeInWords(1, &words, 1).GetCode(), VI_SUCCESS);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(words, c.words);
    }
}

// The size of a zone is read from the zone table the controller sends on
// request. A zone table request the module refused asked for nothing: the
// idle controller's data port answers 0xFF, and the size read from those
// bytes, 0xFFFFFFFF, was answered with success. The refused request's
// status is the answer, with a size of 0. Before it, the table update reads
// the control register four times.
TEST_F(FlashStorageTest, AZoneTableRequestTheModuleRefusedGivesNoSize)
{
    device.flash.SetZoneSize(14, 0x100);
    device.failReadOf = static_cast<uint32_t>(DDrLogicDevFlashRegisters::FirstAddress +
                                              4 * DDrLogicDevFlashRegisters::Control);
    device.failReadAfter = 4;
    uint32_t bytes = 1;
    EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.failReadOf, 0u) << "the zone table request was refused";
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(bytes, 0x100u);
}

// The zone table is read from the data port, 6 bytes a zone. A read the
// module refused brought no byte, and the controller still holds the one it
// did not send: the 0 it left and the shift of the bytes after it gave a
// size the zone never had, answered with success. The refused read's
// status is the answer, with a size of 0. Before the zone table the table
// update reads 2048 bytes; zone 14's record is bytes 84 to 89.
TEST_F(FlashStorageTest, AZoneTableReadTheModuleRefusedGivesNoSize)
{
    constexpr uint32_t Data =
        DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::DataPort;
    device.flash.SetZoneSize(14, 0x12345);
    for (const uint32_t refused : {0u, 86u, 88u, 89u, 95u}) {
        SCOPED_TRACE(refused);
        device.failReadOf = Data;
        device.failReadAfter = 2 * Storage::TableEntries + refused;
        uint32_t bytes = 1;
        EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(device.failReadOf, 0u) << "the zone table's byte was refused";
        EXPECT_EQ(bytes, 0u);
    }
    uint32_t bytes = 0;
    EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(bytes, 0x12345u);
}

// The zone table holds as many records as register 4 counts zones. A read
// of it the module refused left the count at 0: no record was read and the
// zone's size of 0 was answered with success, and a zone transfer answered
// that its zone was no zone of the controller's. The refused read's status
// is the answer, and no command goes out.
TEST_F(FlashStorageKeyTest, AZoneCountReadTheModuleRefusedGivesNoSize)
{
    constexpr uint32_t Count =
        DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::ZoneCount;
    device.flash.SetZoneSize(14, 8);
    const uint32_t commands = device.commands;
    device.failReadOf = Count;
    uint32_t bytes = 1;
    EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(bytes, 0u);
    std::vector<int32_t> back(2, 0);
    const std::vector<std::function<int32_t()>> transfers{[&] {
                                                              storage.SetDataObject(back.data(), 8);
                                                              return storage.InternalReadZone(14);
                                                          },
                                                          [&] {
                                                              storage.SetDataObject(back.data(), 8);
                                                              return storage.InternalWriteZone(14);
                                                          },
                                                          [&] { return storage.InternalEraseZone(14); }};
    for (const auto& transfer : transfers) {
        device.failReadOf = Count;
        EXPECT_EQ(transfer(), MORVANE_ERROR_IO_READ);
    }
    EXPECT_EQ(device.commands, commands);
    EXPECT_EQ(storage.LocationSizeInBytes(1, &bytes, 1).GetCode(), VI_SUCCESS);
    EXPECT_EQ(bytes, 8u);
}

TEST_F(FlashStorageTest, TheFirmwareVersionIsAlwaysTerminated)
{
    char text[8] = "xxxxxxx";
    ASSERT_EQ(storage.FirmwareVersion(text, sizeof(text)).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(text, "1.2") << "the model's version 0x00010002";
    char small[3] = {'x', 'x', 'x'};
    storage.FirmwareVersion(small, 3);
    EXPECT_STREQ(small, "1.");
}

// The version text is made from register 3 alone. A read of it the module
// refused brought no word, and its 0 was answered as version "0.0" with
// success. The refused read's status is the answer and the caller's text
// is left as it was.
TEST_F(FlashStorageTest, AVersionReadTheModuleRefusedGivesNoVersion)
{
    device.failReadOf = DDrLogicDevFlashRegisters::FirstAddress + 4 * DDrLogicDevFlashRegisters::Version;
    char text[8] = "xxxxxxx";
    EXPECT_EQ(storage.FirmwareVersion(text, sizeof(text)).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_STREQ(text, "xxxxxxx");
    ASSERT_EQ(storage.FirmwareVersion(text, sizeof(text)).GetCode(), VI_SUCCESS);
    EXPECT_STREQ(text, "1.2");
}

TEST_F(FlashStorageTest, TheStartUpCheckReportsAControllerThatStaysBusy)
{
    std::vector<std::string> messages;
    const SettingHold observer(
        &UTlFunc::SetHWAssertObserver,
        [&messages](const char*, const char*, int, const char* message) { messages.emplace_back(message); });
    bool fromBackplane = true;
    EXPECT_EQ(storage.InitFlash(&fromBackplane).GetCode(), VI_SUCCESS);
    EXPECT_FALSE(fromBackplane);
    EXPECT_TRUE(messages.empty());
    device.flash.SetState(0);
    EXPECT_EQ(storage.InitFlash(&fromBackplane).GetCode(), MORVANE_ERROR_FLASH_FAILURE);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("did not return in an 'idle' state, even after a 'reset'"), std::string::npos);
}

TEST(FlashRegistersTest, PollWaitsFollowTheTimeout)
{
    EXPECT_EQ(DDrLogicDevFlashRegisters::PollWait(4), 40u);
    EXPECT_EQ(DDrLogicDevFlashRegisters::PollWait(2100), 9999u);
    EXPECT_EQ(DDrLogicDevFlashRegisters::PollWait(0), 1u);
    EXPECT_EQ(DDrLogicDevFlashRegisters::PollWait(-1), 1u);
}

// A poll whose read failed saw nothing: the 0 its word kept is no busy bit
// gone, so a wait for the bit to clear goes on polling the busy controller
// and times out instead of ending at the failed read.
TEST(FlashRegistersTest, AFailedPollDoesNotEndTheWait)
{
    constexpr uint32_t ControlRegister = 0xC88;
    for (const uint32_t skip : {0u, 1u, 5u}) {
        SCOPED_TRACE(skip);
        TestTraceDevice device;
        device.Script(ControlRegister, {1u << 31});
        DDrLogicDevFlashRegisters registers(&device.GetControl());
        device.FailRequest(skip, MORVANE_ERROR_IO_READ);
        uint32_t value = 0;
        EXPECT_FALSE(registers.WaitCtrlRegisterValue(1u << 31, &value, 4));
    }
    TestTraceDevice device;
    device.Script(ControlRegister, {1u << 31, 0});
    DDrLogicDevFlashRegisters registers(&device.GetControl());
    device.FailRequest(0, MORVANE_ERROR_IO_READ);
    uint32_t value = 0;
    EXPECT_TRUE(registers.WaitCtrlRegisterValue(1u << 31, &value, 4)) << "the poll after the failure";
    EXPECT_EQ(value, 0u);
}

// Every poll lets the controller settle for its wait before the register is
// read, the first one too, and nothing of the polls is left in the list.
TEST(FlashRegistersTest, EachPollWaitsBeforeItReads)
{
    constexpr uint32_t ControlRegister = 0xC88;
    struct Case
    {
        int32_t timeout;
        uint32_t answer;
        uint32_t expected;
        size_t polls;
        bool met;
    };
    for (const Case c : {Case{4, 1u << 7, 1, 1, true}, Case{-1, 0, 1, 1, false}, Case{1, 0, 1, 101, false},
                         Case{4, 1u << 31, 0, 101, false}}) {
        SCOPED_TRACE(c.timeout);
        TestTraceDevice device;
        device.Script(ControlRegister, {c.answer});
        DDrLogicDevFlashRegisters registers(&device.GetControl());
        uint32_t value = c.expected;
        EXPECT_EQ(registers.WaitCtrlRegisterValue(c.expected == 1 ? 1u << 7 : 1u << 31, &value, c.timeout),
                  c.met);
        std::vector<std::string> poll;
        char line[32];
        std::snprintf(line, sizeof line, "wait %u", DDrLogicDevFlashRegisters::PollWait(c.timeout));
        for (size_t k = 0; k < c.polls; ++k) {
            poll.emplace_back(line);
            char read[32];
            std::snprintf(read, sizeof read, "R %04X = %08X", ControlRegister, c.answer);
            poll.emplace_back(read);
        }
        EXPECT_EQ(device.TakeTrace(), poll);
    }
    // A simulated module is answered the value waited for once the time is
    // up; the next list carries nothing of the polls.
    TestTraceDevice simulated(DDrDevice::BusSimulated);
    DDrLogicDevFlashRegisters faked(&simulated.GetControl());
    uint32_t value = 1;
    EXPECT_TRUE(faked.WaitCtrlRegisterValue(1u << 7, &value, 4));
    EXPECT_EQ(value, 1u << 7);
    simulated.TakeTrace();
    simulated.GetControl().XListAdd(ControlRegister, HW_Control::ReadDev, 1);
    simulated.GetControl().XListExe(&value, true);
    EXPECT_EQ(simulated.TakeTrace(), std::vector<std::string>{"R 0C88 = 00000000"}) << "no wait left behind";
}

TEST(FlashStorageAutoloadTest, AutoloadBitsGiveTheirStatus)
{
    struct Case
    {
        uint32_t control;
        int32_t code;
    };
    for (const Case c : {Case{0, VI_SUCCESS}, Case{1u << 5, MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_INIT},
                         Case{1u << 5 | 1u << 25 | 1u << 4, MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_INIT},
                         Case{1u << 4, MORVANE_ERROR_FPGA_1_FLASHLOAD_NO_DONE},
                         Case{1u << 4 | 1u << 25, MORVANE_ERROR_FPGA_2_FLASHLOAD_NO_DONE}}) {
        FlashTestDevice device;
        HW_Control control(device, 1, nullptr);
        DDrLogicDevFlashRegisters registers(&control);
        DDrDevProgress progress;
        const Storage storage(progress, &registers, 0);
        EXPECT_EQ(storage.CheckAutoloadStatus(c.control).GetCode(), c.code) << std::hex << c.control;
    }
}

} // namespace flash_storage_test
