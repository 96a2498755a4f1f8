#include "FlashController.h"

#include <gtest/gtest.h>

using pcimodel::FlashController;

namespace {

void Send(FlashController& flash, uint32_t bytes, uint8_t value)
{
    for (uint32_t i = 0; i < bytes; ++i) {
        flash.Write(FlashController::DataRegister, value);
    }
}

} // namespace

TEST(FlashControllerTest, ZonesAreWrittenPageByPageAndReadBackToTheirSize)
{
    FlashController flash;
    flash.SetZoneSize(14, 4096);
    flash.Write(FlashController::CommandRegister, 0xE4000000);
    Send(flash, 2048, 0x11);
    EXPECT_EQ(flash.PagesWritten(), 1u);
    Send(flash, 10, 0x22);
    flash.Write(FlashController::CommandRegister, 0xE8000000);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 4096; ++i) {
        EXPECT_EQ(flash.Read(FlashController::ControlRegister) & FlashController::ReadEndBit, 0u);
        sum += flash.Read(FlashController::DataRegister);
    }
    EXPECT_EQ(sum, 2048u * 0x11 + 10u * 0x22 + (4096u - 2058u) * 0xFF);
    EXPECT_NE(flash.Read(FlashController::ControlRegister) & FlashController::ReadEndBit, 0u);
}

TEST(FlashControllerTest, AFailingPageMarksItsBlockAndAwaitsATable)
{
    FlashController flash;
    const uint32_t block = FlashController::BlockOf(3, 0);
    flash.FailBlockOnWrite(block);
    flash.Write(FlashController::CommandRegister, 0x34000000);
    Send(flash, 2048, 0);
    const uint32_t status = flash.Read(FlashController::ControlRegister);
    EXPECT_EQ(status & 0x80083u, 0x80081u) << "bits 7 and 19, waiting for a table";
    EXPECT_EQ((status >> 10) & 0x1FF, block);
    EXPECT_EQ(flash.Table()[block] & 0x800u, 0u);
    flash.Write(FlashController::ControlRegister, 4);
    Send(flash, 2048, 0x08);
    EXPECT_EQ(flash.Read(FlashController::ControlRegister) & 3u, 2u) << "the table is held";
    EXPECT_EQ(flash.Table()[5], 0x808u);
}

TEST(FlashControllerTest, TheTablesComeLowByteFirst)
{
    FlashController flash;
    flash.SetTableEntry(1, 0x0C07);
    flash.Write(FlashController::ControlRegister, 8);
    flash.Read(FlashController::DataRegister);
    flash.Read(FlashController::DataRegister);
    EXPECT_EQ(flash.Read(FlashController::DataRegister), 0x07u);
    EXPECT_EQ(flash.Read(FlashController::DataRegister), 0x0Cu);
    flash.SetZoneSize(1, 0x12345678);
    flash.Write(FlashController::ControlRegister, 0x400000);
    std::vector<uint32_t> bytes(12);
    for (uint32_t& byte : bytes) {
        byte = flash.Read(FlashController::DataRegister);
    }
    EXPECT_EQ(bytes[6], 1u);
    EXPECT_EQ(bytes[8], 0x78u);
    EXPECT_EQ(bytes[11], 0x12u);
}

TEST(FlashControllerTest, AnFpgaLoadRunsForSomeStatusReadsThenFinishes)
{
    constexpr uint32_t Outcome = 0x2000070;
    struct Case
    {
        uint32_t zone;
        uint32_t reads;
        bool empty;
        uint32_t outcome;
    };
    for (const Case& c : {Case{0, 1, false, 0x40}, Case{9, 3, false, 0x2000040}, Case{2, 0, true, 0x50},
                          Case{13, 2, true, 0x2000050}}) {
        SCOPED_TRACE(c.zone);
        FlashController flash;
        flash.SetZone(c.zone, c.empty ? std::vector<uint8_t>{} : std::vector<uint8_t>{1, 2});
        flash.SetLoadReads(c.reads);
        flash.Write(FlashController::CommandRegister, c.zone << 28 | 0x2000000);
        for (uint32_t read = 0; read < c.reads; ++read) {
            EXPECT_EQ(flash.Read(FlashController::ControlRegister) & Outcome, 0u) << "still loading";
        }
        EXPECT_EQ(flash.Read(FlashController::ControlRegister) & Outcome, c.outcome);
        EXPECT_EQ(flash.Read(FlashController::ControlRegister) & Outcome, c.outcome)
            << "until the next command";
        EXPECT_EQ(flash.Loads(), std::vector<uint32_t>{c.zone});
    }
}

TEST(FlashControllerTest, ALoadThatNeverEndsAndACorruptByteAreFaults)
{
    FlashController flash;
    flash.SetLoadReads(FlashController::LoadNeverEnds);
    flash.Write(FlashController::CommandRegister, 0x2000000);
    for (int read = 0; read < 1000; ++read) {
        ASSERT_EQ(flash.Read(FlashController::ControlRegister) & 0x70u, 0u);
    }
    flash.CorruptByte(1);
    flash.SetZoneSize(14, 4);
    flash.Write(FlashController::CommandRegister, 0xE4000000);
    Send(flash, 4, 0x10);
    EXPECT_EQ(flash.Zone(14), (std::vector<uint8_t>{0x10, 0x11, 0x10, 0x10}));
}
