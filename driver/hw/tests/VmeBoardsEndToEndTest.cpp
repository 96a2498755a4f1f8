#include "Glt9066Card.h"
#include "MvVmeBoards.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// A program's use of the board functions alone on a crate's card: mapped by
// the bridge functions, brought up, flashed, self-tested and read.
namespace {

using Mezzanine = vmemodel::Glt9066Card::Mezzanine;

std::string Captured(const std::function<void()>& run)
{
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
}

size_t Lines(const std::string& text, const std::string& prefix)
{
    size_t count = 0;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    }
    return count;
}

void FlashAndLoad(void* regs)
{
    std::vector<uint8_t> proc(5000, 0x5A);
    std::vector<uint8_t> comm(4096, 0xA5);
    const auto procBytes = static_cast<int32_t>(proc.size());
    const auto commBytes = static_cast<int32_t>(comm.size());
    ASSERT_EQ(glt9066_flash_write_fpga_area(regs, 2, 1, proc.data(), &procBytes), 0);
    ASSERT_EQ(glt9066_flash_write_fpga_area(regs, 2, 2, comm.data(), &commBytes), 0);
    ASSERT_EQ(glt9066_fpga_load(regs, 2, 1), 0);
    ASSERT_EQ(glt9066_fpga_load(regs, 2, 2), 0);
}

char* Argument(std::string& text)
{
    return text.data();
}

} // namespace

TEST(VmeBoardsEndToEndTest, AnFrt1066IsBroughtUpSelfTestedAndReadAsTrcText)
{
    TestGltRig rig(Mezzanine::Frt1066);
    void* const regs = rig.regs;
    ASSERT_NE(regs, nullptr);
    ASSERT_EQ(glt9066_init(regs), 0);
    FlashAndLoad(regs);
    EXPECT_EQ(rig.card->Flash().Loads(), (std::vector<uint32_t>{1, 8}));
    const std::string report = Captured([&] { EXPECT_EQ(glt9066_bist(regs, TestGltRig::Data), 0); });
    EXPECT_EQ(Lines(report, "FAIL: "), 0u);
    EXPECT_EQ(Lines(report, "PASS: "), 239u);

    ASSERT_EQ(frt1066_init(regs), 0);
    ASSERT_EQ(frt1066_init_mezz(regs, 1), 0);
    ASSERT_EQ(frt1066_config_fen(regs, 3), 0);
    ASSERT_EQ(frt1066_config_tor(regs, 0, 4096, 1), 0);
    ASSERT_EQ(frt1066_config_tor(regs, 1, 4096, 1), 0);
    ASSERT_EQ(frt1066_config_trig(regs, 0), 0);
    ASSERT_EQ(glt9066_lock_dcm(regs), 0);
    ASSERT_EQ(frt1066_config_mezz(regs, 0), 0);
    ASSERT_EQ(frt1066_start_acquisition(regs), 0);
    ASSERT_EQ(frt1066_fpga_fill_fifo(regs, 1, 1), 0);

    std::vector<uint32_t> inputs34(1024);
    for (uint32_t i = 0; i < inputs34.size(); ++i) {
        inputs34[i] = static_cast<uint32_t>(static_cast<uint16_t>(i % 2 == 0 ? 400 + i : -7)) << 16;
    }
    rig.card->SetBuffer(1, 0x80, inputs34);
    std::array<std::string, 4> arguments{"frt1066", "trc", "input4", "6"};
    std::array<char*, 4> argv{Argument(arguments[0]), Argument(arguments[1]), Argument(arguments[2]),
                              Argument(arguments[3])};
    const std::string trc = Captured([&] { EXPECT_EQ(main_frt1066_read_acq_data(regs, 4, argv.data()), 0); });
    EXPECT_EQ(trc,
              "$#ADCS 1\n$ADCORDER ADC0\n$SIGNED 0\n$FORMATTING DECIMAL\n$MODEL FRT1066\n$SERIALNO 00000\n"
              "$TEMPERATURES 25 30 30\n$FULLSCALE 65536\n$SAMPIVAL 2e-09\n$CHANNELFSR 1.000000\n"
              "400\n402\n404\n406\n408\n410\n");
}

TEST(VmeBoardsEndToEndTest, AnFrt9566IsBroughtUpAndReadAsTrcText)
{
    TestGltRig rig(Mezzanine::Frt9566);
    void* const regs = rig.regs;
    ASSERT_EQ(glt9066_init(regs), 0);
    FlashAndLoad(regs);
    std::array<uint16_t, 16> pairs{};
    pairs.fill(0x4000);
    ASSERT_EQ(frt9566_eeprom_write_caliber(regs, pairs.data()), 0);
    ASSERT_EQ(frt9566_init(regs), 0);
    ASSERT_EQ(frt9566_init_mezz(regs), 0);
    ASSERT_EQ(frt9566_config_fen(regs, 1), 0);
    ASSERT_EQ(frt9566_config_tor(regs, 0, 4096, 1), 0);
    ASSERT_EQ(frt9566_config_tor(regs, 1, 4096, 1), 0);
    ASSERT_EQ(frt9566_config_trig(regs, 0), 0);
    ASSERT_EQ(glt9066_lock_dcm(regs), 0);
    std::array<uint16_t, 16> caliber{};
    ASSERT_EQ(frt9566_eeprom_read_caliber(regs, caliber.data()), 0);
    ASSERT_EQ(frt9566_config_mezz_wc(regs, caliber.data()), 0);
    ASSERT_EQ(frt9566_start_acquisition(regs), 0);
    ASSERT_EQ(frt9566_fpga_fill_fifo(regs, 1, 1), 0);
    EXPECT_EQ(rig.card->Gain(7), 0x4000u);

    std::vector<uint32_t> odd(64);
    for (uint32_t i = 0; i < odd.size(); ++i) {
        odd[i] = static_cast<uint32_t>(static_cast<uint16_t>(-static_cast<int32_t>(i))) << 16;
    }
    rig.card->SetBuffer(1, 0x80, odd);
    std::array<std::string, 4> arguments{"frt9566", "trc", "input3", "3"};
    std::array<char*, 4> argv{Argument(arguments[0]), Argument(arguments[1]), Argument(arguments[2]),
                              Argument(arguments[3])};
    std::string errors;
    testing::internal::CaptureStderr();
    const std::string trc = Captured([&] { EXPECT_EQ(main_frt9566_read_acq_data(regs, 4, argv.data()), 0); });
    errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Warning: number of samples must be even. Using 4.\n");
    EXPECT_EQ(trc, "$#ADCS 1\n$SIGNED 0\n$FORMATTING DECIMAL\n$MODEL FRT9566\n$SERIALNO 00000\n"
                   "$TEMPERATURES 25 30\n$FULLSCALE 65536\n$SAMPIVAL 8e-9\n$CHANNELFSR 8.000000\n$HORPOS 0\n"
                   "-1\n-5\n-9\n-13\n");
}
