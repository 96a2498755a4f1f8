#include "Glt9066Card.h"
#include "MvVmeBoards.h"
#include "MvVmeBridge.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

class GltWindowTest : public ::testing::Test
{
protected:
    TestGltRig rig;
};

TEST_F(GltWindowTest, DelaysWaitOnTheDeviceLayersClockAtEveryLength)
{
    // Delays below a millisecond used to count loop steps without a clock.
    for (const int32_t microseconds : {1, 30, 999, 1000, 250000}) {
        const int64_t before = TestWaitClock::Slept();
        EXPECT_EQ(rw_delay_us(microseconds), 0);
        EXPECT_EQ(TestWaitClock::Slept() - before, int64_t{microseconds} * 1000) << microseconds;
    }
    const int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(rw_delay_us(-5), 0);
    EXPECT_EQ(TestWaitClock::Slept(), before);
}

TEST_F(GltWindowTest, MezzanineAccessesWaitAroundEveryWord)
{
    rig.card->Trace(true);
    int64_t before = TestWaitClock::Slept();
    EXPECT_EQ(rw_write_mezzanine_pci32(rig.regs, 0x4204, 0x77, "0x4204"), 0);
    EXPECT_EQ(TestWaitClock::Slept() - before, 30000);
    EXPECT_EQ(rig.card->Traced().size(), 1u);
    before = TestWaitClock::Slept();
    EXPECT_EQ(rw_read_mezzanine_pci32(rig.regs, 0x4204, nullptr), 0x77u);
    EXPECT_EQ(TestWaitClock::Slept() - before, 60000) << "a read discarded, then the one kept";
    EXPECT_EQ(rw_write_mezzanine_pci32(nullptr, 0x4204, 0, "x"), -1);
    EXPECT_EQ(rw_read_pci32_blt(), -1);
    EXPECT_EQ(rw_write_pci32_blt(), -1);
}

TEST_F(GltWindowTest, BurstsReachTheInternalRegisterThroughTheDataWindow)
{
    std::vector<uint32_t> words{1, 2, 3, 4, 5};
    io_vme_write32(static_cast<uint8_t*>(rig.regs) + 0x2208, 0x82);
    ASSERT_EQ(rw_burst_write_reg32(rig.regs, 0x2200, TestGltRig::Data, words.data(), 5), 0);
    EXPECT_EQ(rig.card->Buffer(1, 0x82), words);
    std::vector<uint32_t> read(5);
    io_vme_write32(static_cast<uint8_t*>(rig.regs) + 0x2204, 0);
    ASSERT_EQ(rw_burst_read_reg32(rig.regs, 0x2200, TestGltRig::Data, read.data(), 5), 0);
    EXPECT_EQ(read, words);
    EXPECT_EQ(rw_burst_read_reg32(rig.regs, 0x2200, TestGltRig::Data, read.data(), -1), -1);
    EXPECT_EQ(rw_burst_read_reg32(rig.regs, 0x2200, TestGltRig::Data, nullptr, 5), -1);
    EXPECT_EQ(rw_burst_write_reg32(nullptr, 0x2200, TestGltRig::Data, words.data(), 5), -1);
}

// The DDR2 bank port takes and gives the same words through a VME block
// transfer as through single accesses, at any address and length, across
// the card's pages.
TEST_F(GltWindowTest, BurstsThroughTheBankPortAgreeWithSingleWords)
{
    auto* const regs = static_cast<uint8_t*>(rig.regs);
    std::mt19937 random(3);
    io_vme_write32(regs + 0x2624, 1);
    for (int round = 0; round < 16; ++round) {
        const uint32_t bank = round % 2;
        const uint32_t address = 4 * (random() % 0x40000);
        const auto count = static_cast<int32_t>(random() % 3000);
        std::vector<uint32_t> words(static_cast<size_t>(count));
        for (uint32_t& word : words) {
            word = random();
        }
        const bool burstWrite = (round & 2) != 0;
        io_vme_write32(regs + 0x2608, bank);
        io_vme_write32(regs + 0x2604, address);
        if (burstWrite) {
            ASSERT_EQ(rw_burst_write_reg32(rig.regs, 0x2600, TestGltRig::Data, words.data(), count), 0);
        } else {
            for (const uint32_t word : words) {
                io_vme_write32(regs + 0x2600, word);
            }
        }
        std::vector<uint32_t> burst(words.size());
        io_vme_write32(regs + 0x2604, address);
        ASSERT_EQ(rw_burst_read_reg32(rig.regs, 0x2600, TestGltRig::Data, burst.data(), count), 0);
        std::vector<uint32_t> single(words.size());
        io_vme_write32(regs + 0x2604, address);
        for (uint32_t& word : single) {
            word = io_vme_read32(regs + 0x2600);
        }
        EXPECT_EQ(burst, words) << "round " << round;
        EXPECT_EQ(single, words) << "round " << round;
    }
    io_vme_write32(regs + 0x2624, 0);
}
