#include "DDrGltFlash.h"
#include "DeadStreamChild.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>
#include <vector>

namespace {

using pcimodel::FlashController;

constexpr uint16_t InUse = 0xC00;
constexpr uint16_t Spare = 0x800;

std::vector<uint8_t> Image(int32_t bytes)
{
    std::vector<uint8_t> image(static_cast<size_t>(bytes));
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    return image;
}

// A table of blocks in use, spares from `firstSpare` on.
std::array<uint16_t, 1024> Table(int32_t firstSpare)
{
    std::array<uint16_t, 1024> table{};
    for (int32_t i = 0; i < 1024; ++i) {
        table[i] = static_cast<uint16_t>(i | (i >= firstSpare ? Spare : InUse));
    }
    return table;
}

} // namespace

class GltFlashTest : public ::testing::Test
{
protected:
    FlashController& Flash() { return rig.card->Flash(); }
    // The bytes sent for the image, in order, without the write command.
    std::vector<uint32_t> Sent() const { return rig.card->Writes(FlashController::DataRegister); }

    TestGltRig rig;
};

TEST_F(GltFlashTest, AnImageGoesToItsSlotsAreaInChunksOfTwoKilobytes)
{
    struct Case
    {
        int32_t slot;
        int32_t fpga;
        int32_t bytes;
        uint32_t area;
        size_t padded;
    };
    for (const Case& c : {Case{1, 2, 4096, 7, 4096}, Case{7, 1, 5000, 6, 5004}, Case{3, 1, 100, 2, 104},
                          Case{7, 2, 2048, 13, 2048}}) {
        const std::vector<uint8_t> image = Image(c.bytes);
        ASSERT_EQ(glt9066_flash_write_fpga_area(rig.regs, c.slot, c.fpga, image.data(), &c.bytes), 0);
        const std::vector<uint8_t>& zone = Flash().Zone(c.area);
        ASSERT_EQ(zone.size(), c.padded) << "only a short last chunk gets the four 0xFF bytes";
        EXPECT_TRUE(std::equal(image.begin(), image.end(), zone.begin()));
        EXPECT_TRUE(std::all_of(zone.begin() + c.bytes, zone.end(), [](uint8_t b) { return b == 0xFF; }));
    }
}

TEST_F(GltFlashTest, AFreshFlashGetsItsTableCompletedAndSentBeforeTheImage)
{
    Flash().AwaitTable();
    Flash().SetTableEntry(5, 300);
    Flash().SetTableEntry(300, 300 | InUse);
    const int32_t bytes = 10;
    const std::vector<uint8_t> image = Image(bytes);
    EXPECT_EQ(glt9066_flash_check_init(rig.regs), UD_ERROR_FLASH_FAILED_STATE) << "waiting for a table";
    ASSERT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, image.data(), &bytes), 0);
    EXPECT_EQ(Flash().TablesReceived(), 1u);
    EXPECT_EQ(Flash().Table()[5], 300u) << "replaced by a block in use: kept";
    EXPECT_EQ(glt9066_flash_check_init(rig.regs), 0);
}

TEST_F(GltFlashTest, ABadBlockIsRemappedAndTheWholeImageWrittenAgain)
{
    const int32_t bytes = 2048 * 70;
    const std::vector<uint8_t> image = Image(bytes);
    // The block's first page is the 65th of the image.
    const uint32_t block = FlashController::BlockOf(8, 64);
    Flash().FailBlockOnWrite(block);
    testing::internal::CaptureStderr();
    ASSERT_EQ(glt9066_flash_write_fpga_area(rig.regs, 2, 2, image.data(), &bytes), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Written New Translation Table, NumEntries:1024, status:0 \n");
    EXPECT_EQ(Flash().Table()[block], 1023u) << "the highest free spare serves it";
    EXPECT_EQ(Flash().Table()[1023], 1023u | InUse);
    EXPECT_EQ(Flash().PagesWritten(), 65u + 70u) << "the write started again from its first byte";
    EXPECT_TRUE(std::equal(image.begin(), image.end(), Flash().Zone(8).begin()));
}

// The remap's report goes to a standard error that nobody reads any more:
// the host is not ended by SIGPIPE between the new table and the image
// written again, which would leave the area with part of the image.
TEST_F(GltFlashTest, ARemapReportedToADeadStandardErrorStillWritesTheWholeImage)
{
    const int32_t bytes = 2048 * 70;
    const std::vector<uint8_t> image = Image(bytes);
    Flash().FailBlockOnWrite(FlashController::BlockOf(8, 64));
    EXPECT_EQ(DeadStreamChild::Run(
                  STDERR_FILENO,
                  [&] {
                      if (glt9066_flash_write_fpga_area(rig.regs, 2, 2, image.data(), &bytes) != 0) {
                          return 1;
                      }
                      return std::equal(image.begin(), image.end(), Flash().Zone(8).begin()) ? 0 : 2;
                  }),
              "exit code 0");
}

TEST_F(GltFlashTest, WithoutASpareABadBlockEndsTheWrite)
{
    const int32_t bytes = 4096;
    const std::vector<uint8_t> image = Image(bytes);
    for (uint32_t block = 0; block < 1024; ++block) {
        Flash().SetTableEntry(block, static_cast<uint16_t>(block | InUse));
    }
    Flash().FailBlockOnWrite(FlashController::BlockOf(0, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, image.data(), &bytes), UD_ERROR_FLASH_BAD_BLOCK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Flash().PagesWritten(), 1u) << "no restart";
}

TEST_F(GltFlashTest, AFailureNamingABlockNoEntryServesEndsTheWrite)
{
    // A controller whose status stays on a failed write of one block: once
    // that block has its spare, no entry names it any more, so a remapping
    // changes nothing and writing again would meet the same failure for ever.
    constexpr uint32_t failing = 40;
    const uint32_t stuck = FlashController::WaitsForTableBit | FlashController::WriteEndBit |
                           FlashController::WriteFailureBit | failing << FlashController::FailedBlockShift;
    rig.card->Pin(FlashController::ControlRegister, stuck);
    const int32_t bytes = 4096;
    const std::vector<uint8_t> image = Image(bytes);
    const auto write = [&] {
        // The watchdog of a write that never ends; the table lines of every
        // round would flood the output.
        ::alarm(10);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        const int32_t result = glt9066_flash_write_fpga_area(rig.regs, 1, 1, image.data(), &bytes);
        std::_Exit(result == UD_ERROR_FLASH_BAD_BLOCK && Flash().Table()[failing] == 1023u ? 0 : 1);
    };
    EXPECT_EXIT(write(), ::testing::ExitedWithCode(0), "");
}

TEST_F(GltFlashTest, AReplacedBlockWithoutASpareStopsTheWriteBeforeAnyData)
{
    Flash().AwaitTable();
    for (uint32_t block = 0; block < 1024; ++block) {
        Flash().SetTableEntry(block, static_cast<uint16_t>(block | InUse));
    }
    Flash().SetTableEntry(9, 9);
    rig.card->Record(FlashController::DataRegister);
    const int32_t bytes = 16;
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, Image(bytes).data(), &bytes),
              UD_ERROR_FLASH_BAD_BLOCK);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Flash().Zone(0).empty());
}

TEST_F(GltFlashTest, AChunkStillBusyEndsTheWriteWithAStatus)
{
    // A page still busy after its allowance used to go on and end in 0.
    const int32_t bytes = 4096;
    const std::vector<uint8_t> image = Image(bytes);
    Flash().SetPagesNeverEnd(true, false);
    const int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, image.data(), &bytes), UD_ERROR_FLASH_TIMEOUT);
    EXPECT_GE(TestWaitClock::Slept() - before, 4000000) << "4 ms of polls for the page";
    EXPECT_EQ(Flash().PagesWritten(), 1u);
    Flash().SetPagesNeverEnd(true, true);
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, image.data(), &bytes),
              UD_ERROR_FLASH_DEVICE_ERROR);
    Flash().SetPagesNeverEnd(false, false);
    Flash().SetBusyReads(30);
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, image.data(), &bytes), 0)
        << "busy a while is fine";
}

TEST_F(GltFlashTest, OutsideInputIsRefusedBeforeAnyAccess)
{
    const int32_t bytes = 4;
    const int32_t negative = -1;
    const uint8_t data[4]{};
    rig.card->Record(FlashController::CommandRegister);
    struct Case
    {
        int32_t slot;
        int32_t fpga;
        ViInt32 expected;
    };
    for (const Case& c : {Case{0, 1, UD_ERROR_FLASH_INVALID_AREA}, Case{8, 1, UD_ERROR_FLASH_INVALID_AREA},
                          Case{1, 0, UD_ERROR_FLASH_INVALID_AREA}, Case{1, 3, UD_ERROR_FLASH_INVALID_AREA},
                          Case{-2, 2, UD_ERROR_FLASH_INVALID_AREA}}) {
        EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, c.slot, c.fpga, data, &bytes), c.expected);
        EXPECT_EQ(glt9066_flash_read_fpga_area(rig.regs, c.slot, c.fpga), c.expected);
        EXPECT_EQ(glt9066_fpga_load(rig.regs, c.slot, c.fpga), c.expected);
        EXPECT_EQ(glt9066_flash_write_fpga_area(nullptr, c.slot, c.fpga, data, &bytes), c.expected)
            << "the area rule first";
    }
    EXPECT_EQ(glt9066_flash_write_fpga_area(nullptr, 1, 1, data, &bytes), -1);
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, nullptr, &bytes), -1);
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, data, nullptr), -1);
    EXPECT_EQ(glt9066_flash_write_fpga_area(rig.regs, 1, 1, data, &negative), -1);
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 3, data, &bytes), UD_ERROR_FLASH_INVALID_AREA);
    EXPECT_EQ(glt9066_flash_read_data(rig.regs, 0, nullptr, &bytes), UD_ERROR_FLASH_INVALID_AREA);
    EXPECT_EQ(glt9066_flash_read_data(rig.regs, 1, nullptr, &bytes), -1);
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 1, data, &negative), -1);
    EXPECT_EQ(write_table(rig.regs, Table(1).data(), 1025), -1);
    EXPECT_EQ(write_table(rig.regs, nullptr, 4), -1);
    EXPECT_EQ(glt9066_flash_read_info(rig.regs, nullptr), -1);
    EXPECT_EQ(glt9066_flash_reset(nullptr), -1);
    EXPECT_TRUE(rig.card->Writes(FlashController::CommandRegister).empty());
}

TEST_F(GltFlashTest, DataAreasRoundTripAndReportFaults)
{
    const int32_t bytes = static_cast<int32_t>(Flash().ZoneSize(15));
    const std::vector<uint8_t> data = Image(bytes);
    ASSERT_EQ(glt9066_flash_write_data(rig.regs, 2, data.data(), &bytes), 0);
    EXPECT_EQ(Flash().Zone(15), data);
    std::vector<uint8_t> read(data.size());
    ASSERT_EQ(glt9066_flash_read_data(rig.regs, 2, read.data(), &bytes), 0);
    EXPECT_EQ(read, data);
    const int32_t shorter = bytes - 1;
    EXPECT_EQ(glt9066_flash_read_data(rig.regs, 2, read.data(), &shorter), UD_ERROR_FLASH_BAD_BLOCK)
        << "a read that does not end the area";
    Flash().SetReadFault(true);
    EXPECT_EQ(glt9066_flash_read_data(rig.regs, 2, read.data(), &bytes), UD_ERROR_FLASH_READ_ERROR);
    Flash().SetReadFault(false);
    Flash().SetPagesNeverEnd(true, false);
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 1, data.data(), &bytes), UD_ERROR_FLASH_TIMEOUT);
    Flash().SetPagesNeverEnd(true, true);
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 1, data.data(), &bytes), UD_ERROR_FLASH_DEVICE_ERROR);
    Flash().SetPagesNeverEnd(false, false);
    Flash().FailBlockOnWrite(FlashController::BlockOf(14, 0));
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 1, data.data(), &bytes), UD_ERROR_FLASH_BAD_BLOCK);
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 1, data.data(), &bytes), UD_ERROR_FLASH_FAILED_STATE)
        << "the controller now waits for a table";
}

// A write of no bytes stores nothing: the area keeps what it holds, since
// the write command alone starts the area afresh.
TEST_F(GltFlashTest, AnEmptyDataWriteLeavesTheAreaAsItHolds)
{
    const int32_t bytes = static_cast<int32_t>(Flash().ZoneSize(14));
    const std::vector<uint8_t> data = Image(bytes);
    ASSERT_EQ(glt9066_flash_write_data(rig.regs, 1, data.data(), &bytes), 0);
    rig.card->Record(FlashController::CommandRegister);
    const int32_t none = 0;
    EXPECT_EQ(glt9066_flash_write_data(rig.regs, 1, data.data(), &none), 0);
    EXPECT_EQ(Flash().Zone(14), data);
    EXPECT_TRUE(rig.card->Writes(FlashController::CommandRegister).empty());
    std::vector<uint8_t> read(data.size());
    ASSERT_EQ(glt9066_flash_read_data(rig.regs, 1, read.data(), &bytes), 0);
    EXPECT_EQ(read, data);
}

// A caller may keep the size in the first word of the buffer the area is
// read into: the size is the one given, not what the first bytes read make
// of it.
TEST_F(GltFlashTest, ADataAreaReadsTheSizeGivenInTheBufferItFills)
{
    const int32_t bytes = static_cast<int32_t>(Flash().ZoneSize(15));
    const std::vector<uint8_t> data = Image(bytes);
    ASSERT_EQ(glt9066_flash_write_data(rig.regs, 2, data.data(), &bytes), 0);
    std::vector<int32_t> words(static_cast<size_t>(bytes) / sizeof(int32_t) + 1, 0);
    words[0] = bytes;
    auto* const read = reinterpret_cast<uint8_t*>(words.data());
    ASSERT_EQ(glt9066_flash_read_data(rig.regs, 2, read, words.data()), 0);
    EXPECT_EQ(std::vector<uint8_t>(read, read + bytes), data);
    EXPECT_EQ(words.back(), 0) << "nothing past the size";
}

TEST_F(GltFlashTest, TheControllerCheckNamesEveryState)
{
    struct Case
    {
        uint32_t control;
        uint32_t state;
        ViInt32 expected;
    };
    for (const Case& c :
         {Case{0x100000, 0x420015, UD_ERROR_FLASH_DEVICE_ERROR},
          Case{1, 0x420015, UD_ERROR_FLASH_FAILED_STATE}, Case{3, 0x420015, UD_ERROR_FLASH_NOT_READY},
          Case{0, 0x420015, UD_ERROR_FLASH_NOT_READY}, Case{2, 0x42000B, UD_ERROR_FLASH_WRONG_ID},
          Case{2, 0x7F420015, 0}, Case{0x8000002, 0x420015, UD_ERROR_FLASH_MODE},
          Case{0xE000002, 0x420015, 0}, Case{2, 0x420015, 0}}) {
        rig.card->Pin(FlashController::ControlRegister, c.control);
        rig.card->Pin(FlashController::StateRegister, c.state);
        EXPECT_EQ(glt9066_flash_check_init(rig.regs), c.expected) << std::hex << c.control << " " << c.state;
    }
}

TEST_F(GltFlashTest, TheAreaTablesAndTheSizeOfAnArea)
{
    std::array<MvGltFlashArea, 16> areas{};
    ASSERT_EQ(glt9066_flash_read_info(rig.regs, areas.data()), 0);
    EXPECT_EQ(areas[7].identifier, 7);
    EXPECT_EQ(areas[7].size, Flash().ZoneSize(7));
    EXPECT_EQ(areas[15].size, Flash().ZoneSize(15));
    Flash().SetZoneSize(7, 0x123456);
    Flash().SetZoneSize(0, 0x654321);
    testing::internal::CaptureStdout();
    EXPECT_EQ(glt9066_flash_read_fpga_area(rig.regs, 1, 2), 0);
    EXPECT_EQ(glt9066_flash_read_fpga_area(rig.regs, 1, 1), 0);
    // FPGA 2's slot 1 is area 7, as where images are written and loaded.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Flash Size for specific area is 123456\nFlash Size for specific area is 654321\n");
    Flash().SetZoneCount(20);
    std::array<MvGltFlashArea, 16> records{};
    EXPECT_EQ(glt9066_flash_read_fpga_info(rig.regs, records.data()), 0) << "at most 16 records";
    EXPECT_EQ(glt9066_flash_read_info(rig.regs, areas.data()), UD_ERROR_FLASH_NOT_READY);
    Flash().SetZoneCount(4);
    EXPECT_EQ(glt9066_flash_read_fpga_area(rig.regs, 5, 1), UD_ERROR_FLASH_INVALID_AREA) << "past the count";
}

TEST_F(GltFlashTest, TheTableReadsAndResetsFollowTheController)
{
    std::array<uint16_t, 1024> table{};
    ASSERT_EQ(glt9066_flash_read_table(rig.regs, table.data()), 0);
    EXPECT_EQ(table[17], 17u | Spare);
    EXPECT_EQ(read_table(rig.regs, nullptr), 0) << "a null table only drains the transfer";
    EXPECT_EQ(glt9066_flash_reset(rig.regs), 0);
    Flash().AwaitTable();
    EXPECT_EQ(glt9066_flash_reset(rig.regs), UD_ERROR_FLASH_FAILED_STATE);
    testing::internal::CaptureStderr();
    EXPECT_EQ(update_translation_table(rig.regs), 0) << "a table is sent";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(glt9066_flash_reset(rig.regs), 0);
    EXPECT_EQ(update_translation_table(rig.regs), UD_ERROR_FLASH_BAD_BLOCK) << "none awaited";
    EXPECT_EQ(load_translation_table(rig.regs), 0);
}

TEST(GltTranslationTableTest, CompletionNamesSparesAndReplacesBadBlocks)
{
    std::array<uint16_t, 1024> table = Table(1000);
    table[1000] = 5 | Spare;
    table[4] = 4;
    table[6] = 1001;
    ASSERT_EQ(complete_translation_table(table.data(), 1024), 0);
    EXPECT_EQ(table[1000], 1000u | Spare) << "a stale spare names itself";
    EXPECT_EQ(table[4], 1023u) << "the highest free spare first";
    EXPECT_EQ(table[1023], 1023u | InUse);
    EXPECT_EQ(table[6], 1022u) << "a replacement that is a mere spare is not valid";
    EXPECT_EQ(has_valid_replacement_block(table.data(), 6), 1);
    EXPECT_EQ(has_valid_replacement_block(table.data(), 1024), -1);

    std::array<uint16_t, 4> none{InUse, 1 | InUse, 2, 3 | InUse};
    EXPECT_EQ(complete_translation_table(none.data(), 4), UD_ERROR_FLASH_BAD_BLOCK);
    std::array<uint16_t, 4> onlyZero{Spare, 1 | InUse, 2, 3 | InUse};
    EXPECT_EQ(complete_translation_table(onlyZero.data(), 4), UD_ERROR_FLASH_BAD_BLOCK) << "never block 0";
    std::array<uint16_t, 4> pastCount{InUse, 1 | InUse, 900, 3 | InUse};
    EXPECT_EQ(complete_translation_table(pastCount.data(), 4), UD_ERROR_FLASH_BAD_BLOCK)
        << "a replacement at or past the count is not taken";
    EXPECT_EQ(complete_translation_table(nullptr, 4), -1);
    EXPECT_EQ(complete_translation_table(table.data(), 1025), -1);
    EXPECT_EQ(complete_translation_table(table.data(), -1), -1);
}
