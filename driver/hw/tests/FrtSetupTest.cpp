#include "Glt9066Card.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "TestGltRig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Access = vmemodel::Glt9066Card::Access;
using Mezzanine = vmemodel::Glt9066Card::Mezzanine;

std::vector<uint32_t> Addresses(const std::vector<Access>& trace)
{
    std::vector<uint32_t> addresses;
    for (const Access& access : trace) {
        addresses.push_back(access.address);
    }
    return addresses;
}

} // namespace

class Frt1066Test : public ::testing::Test
{
protected:
    TestGltRig rig{Mezzanine::Frt1066};
};

TEST_F(Frt1066Test, TheBoardsSetUpOrderStartsTheAcquisition)
{
    auto& flash = rig.card->Flash();
    flash.SetZone(0, {1});
    flash.SetZone(7, {2});
    ASSERT_EQ(glt9066_fpga_load(rig.regs, 1, 1), 0);
    ASSERT_EQ(glt9066_fpga_load(rig.regs, 1, 2), 0);
    ASSERT_EQ(frt1066_init(rig.regs), 0);
    ASSERT_EQ(frt1066_init_mezz(rig.regs, 2), 0);
    ASSERT_EQ(frt1066_config_fen(rig.regs, 3), 0);
    ASSERT_EQ(frt1066_config_tor(rig.regs, 0, 4096, 1), 0);
    ASSERT_EQ(frt1066_config_tor(rig.regs, 1, 4096, 1), 0);
    ASSERT_EQ(frt1066_config_trig(rig.regs, 0), 0);
    ASSERT_EQ(glt9066_lock_dcm(rig.regs), 0);
    ASSERT_EQ(frt1066_config_mezz(rig.regs, 0), 0);
    ASSERT_EQ(frt1066_start_acquisition(rig.regs), 0);
    EXPECT_TRUE(rig.card->Acquiring());
    EXPECT_EQ(frt1066_fpga_fill_fifo(rig.regs, 1, 1), 0);
    EXPECT_EQ(rig.card->Register(0x40EC), 0x1130000u) << "clock mode 2";
    EXPECT_EQ(rig.card->Register(0x10C8), 4102u);
    EXPECT_EQ(rig.card->Register(0x11F0), 0x1008031u);
    EXPECT_EQ(rig.card->Register(0x30C), 0x400C0000u);
    EXPECT_EQ(rig.card->Register(0x2310), (0x50600008u & 0xAD1FFFF4u) | 8u) << "finished";
}

TEST_F(Frt1066Test, TheCarrierSequencesWriteTheirGoldenTraces)
{
    rig.card->Trace(true);
    ASSERT_EQ(frt1066_config_tor(rig.regs, 1, 100, 1), 0);
    std::vector<uint32_t> offsets{0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x30, 0x34, 0x38, 0x3C, 0x40,
                                  0x44, 0x20, 0x18, 0x1C, 0x2C, 0x24, 0x28, 0x80, 0x84, 0x88, 0x8C,
                                  0x90, 0x94, 0x98, 0x9C, 0xA0, 0xA4, 0xB4, 0xAC, 0xB8, 0xB0, 0xDC,
                                  0xD8, 0xBC, 0xC0, 0xC8, 0xCC, 0xD0, 0xD4, 0xF0, 0xE8, 0xEC, 0xF4,
                                  0xE0, 0xE4, 0xF8, 0x5C, 0x64, 0xA8, 0xA8, 0xA8};
    for (uint32_t& offset : offsets) {
        offset += 0x1100;
    }
    EXPECT_EQ(Addresses(rig.card->Traced()), offsets);
    EXPECT_EQ(rig.card->Traced()[36].value, 106u);
    EXPECT_EQ(rig.card->Traced().back().value, 0x2042Eu);

    rig.card->Trace(true);
    ASSERT_EQ(frt1066_config_trig(rig.regs, 1), 0);
    EXPECT_EQ(rig.card->Traced(), (std::vector<Access>{{0xA10, 0x80000000},
                                                       {0xA00, 0},
                                                       {0xA08, 0},
                                                       {0x1A2C, 0},
                                                       {0x368, 0x50000},
                                                       {0xB30, 0x82200000}}));
    rig.card->Trace(true);
    ASSERT_EQ(frt1066_init(rig.regs), 0);
    const auto& init = rig.card->Traced();
    ASSERT_EQ(init.size(), 15u + 16u + 3u);
    EXPECT_EQ(init[15], (Access{0xB80, 0x300000}));
    EXPECT_EQ(init[30], (Access{0xBB4, 0x10000}));
    EXPECT_EQ(init.back(), (Access{0x368, 0x50000}));
}

TEST_F(Frt1066Test, ArgumentsOutsideTheirRangeAreRefusedBeforeAnyWrite)
{
    rig.card->Trace(true);
    EXPECT_EQ(frt1066_init_mezz(rig.regs, 3), UD_ERROR_FRT1066_CLOCK_MODE);
    EXPECT_EQ(frt1066_config_tor(rig.regs, 2, 4096, 1), -1);
    EXPECT_EQ(frt1066_config_tor(rig.regs, -1, 4096, 1), -1);
    EXPECT_EQ(frt1066_config_tor(rig.regs, 0, 4096, 2), -1);
    EXPECT_EQ(frt1066_config_trig(rig.regs, 2), -1);
    EXPECT_EQ(frt1066_config_mezz(rig.regs, 3), UD_ERROR_FRT1066_BAD_ARGUMENT);
    const std::array<uint16_t, 4> delays{};
    EXPECT_EQ(frt1066_config_mezz_adcdelays(rig.regs, delays.data(), 3), UD_ERROR_FRT1066_BAD_ARGUMENT);
    EXPECT_EQ(frt1066_config_mezz_adcdelays(rig.regs, nullptr, 4), UD_ERROR_FRT1066_BAD_ARGUMENT);
    std::vector<int16_t> entries(4096);
    EXPECT_EQ(frt1066_init_mezz_lookup(rig.regs, 4, entries.data(), 4096), UD_ERROR_FRT1066_LOOKUP_TABLE);
    EXPECT_EQ(frt1066_init_mezz_lookup(rig.regs, 0, entries.data(), 4095), UD_ERROR_FRT1066_BAD_ARGUMENT);
    EXPECT_EQ(frt1066_init_mezz_firfilter(rig.regs, nullptr, 164), UD_ERROR_FRT1066_FIR_NO_COEFFICIENTS);
    EXPECT_EQ(frt1066_init_mezz_firfilter(rig.regs, entries.data(), 163), UD_ERROR_FRT1066_FIR_COUNT);
    EXPECT_EQ(frt1066_init(nullptr), -1);
    EXPECT_TRUE(rig.card->Traced().empty()) << "mode 3 reads the identifications only";
}

TEST_F(Frt1066Test, TablesAndFiltersReachTheMezzanineEngines)
{
    std::vector<int16_t> entries(4096);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = static_cast<int16_t>(i * 16 - 32768);
    }
    ASSERT_EQ(frt1066_init_mezz_lookup(rig.regs, 2, entries.data(), 4096), 0);
    EXPECT_EQ(rig.card->LookupTable(2), entries);
    std::vector<int16_t> coefficients(164);
    for (size_t i = 0; i < coefficients.size(); ++i) {
        coefficients[i] = static_cast<int16_t>(1000 - 13 * static_cast<int>(i));
    }
    ASSERT_EQ(frt1066_init_mezz_firfilter(rig.regs, coefficients.data(), 164), 0);
    EXPECT_EQ(rig.card->FirCoefficients(), coefficients);
    EXPECT_EQ(rig.card->FirStart(), 0x10000u);
    ASSERT_EQ(frt1066_init_mezz_firfilter_encrypted(rig.regs, coefficients.data(), 164), 0);
    EXPECT_EQ(rig.card->FirStart(), 0x90000u);
    rig.card->Pin(0x424C, 0x34A40001);
    EXPECT_EQ(frt1066_init_mezz_firfilter(rig.regs, coefficients.data(), 164), UD_ERROR_FRT1066_FIR_ID);
    rig.card->Unpin(0x424C);
    rig.card->Pin(0x4234, 0x10000);
    EXPECT_EQ(frt1066_init_mezz_lookup(rig.regs, 0, entries.data(), 4096), UD_ERROR_FRT1066_LOOKUP_BUSY);
    rig.card->Pin(0x4244, 0);
    EXPECT_EQ(frt1066_init_mezz_firfilter(rig.regs, coefficients.data(), 164), UD_ERROR_FRT1066_FIR_BUSY)
        << "not busy after the start";
}

TEST_F(Frt1066Test, DelaysGoToTheirRegistersInTheBoardsOrder)
{
    const std::array<uint16_t, 4> delays{0x11, 0x22, 0x33, 0x44};
    rig.card->Trace(true);
    ASSERT_EQ(frt1066_config_mezz_adcdelays(rig.regs, delays.data(), 4), 0);
    EXPECT_EQ(rig.card->Traced(),
              (std::vector<Access>{
                  {0x4048, 0x110000}, {0x4468, 0x220000}, {0x4068, 0x330000}, {0x4448, 0x440000}}));
}

TEST_F(Frt1066Test, AStartOverARunningAcquisitionAndAFillThatNeverEndsAreFailures)
{
    rig.card->Pin(0x4200, 0x20000);
    EXPECT_EQ(frt1066_start_acquisition(rig.regs), -1);
    // The fill used to answer 0 when its flag never came.
    rig.card->SetFillNeverEnds(true);
    EXPECT_EQ(frt1066_fpga_fill_fifo(rig.regs, 1, 0), -1);
    EXPECT_EQ(frt9566_fpga_fill_fifo(rig.regs, 1, 1), -1);
    EXPECT_EQ(frt1066_fpga_fill_fifo(rig.regs, 0, 0), 0) << "without waiting nothing is known";
    rig.card->SetFillNeverEnds(false);
    EXPECT_EQ(frt9566_fpga_fill_fifo(rig.regs, 1, 1), 0);
    EXPECT_EQ(rig.card->Register(0x2314), 8u);
}

TEST_F(Frt1066Test, TheMezzanineTemperatureInWholeDegrees)
{
    int32_t degrees = 0;
    ASSERT_EQ(frt1066_mezz_read_temperature(rig.regs, &degrees), 0);
    EXPECT_EQ(degrees, 30);
    rig.card->Pin(0x4260, 0xFFB00000);
    ASSERT_EQ(frt1066_mezz_read_temperature(rig.regs, &degrees), 0);
    EXPECT_EQ(degrees, -5);
    EXPECT_EQ(frt1066_mezz_read_temperature(rig.regs, nullptr), 0);
}

TEST_F(Frt1066Test, EepromZonesRoundTripBehindTheirHeaders)
{
    const std::array<float, 10> coefficients{100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(frt1066_eeprom_write_lookup(rig.regs, 3, coefficients.data(), 10), 0);
    std::vector<int16_t> table(4096);
    std::array<float, 10> read{};
    ASSERT_EQ(frt1066_eeprom_read_lookup(rig.regs, 3, read.data(), 10, table.data(), 4096), 0);
    EXPECT_EQ(read, coefficients);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](int16_t entry) { return entry == 1600; }));
    EXPECT_EQ(frt1066_eeprom_read_lookup(rig.regs, 3, nullptr, 0, nullptr, 0), 0) << "only the header";
    EXPECT_EQ(frt1066_eeprom_read_lookup(rig.regs, 2, nullptr, 0, nullptr, 0),
              UD_ERROR_FRT1066_EEPROM_NODATA);
    EXPECT_EQ(rig.card->Eeprom().Byte(168 + 3 * 44), 0xE0u) << "header most significant byte first";

    std::vector<int16_t> fir(164);
    for (size_t i = 0; i < fir.size(); ++i) {
        fir[i] = static_cast<int16_t>(i * 300 - 20000);
    }
    ASSERT_EQ(frt1066_eeprom_write_firfilter(rig.regs, 4, 0, fir.data(), 164), 0);
    std::vector<int16_t> firRead(164);
    ASSERT_EQ(frt1066_eeprom_read_firfilter(rig.regs, 4, 0, firRead.data(), 164), 0);
    EXPECT_EQ(firRead, fir);
    EXPECT_EQ(frt1066_eeprom_read_firfilter(rig.regs, 4, 1, firRead.data(), 164),
              UD_ERROR_FRT1066_EEPROM_NODATA);
    EXPECT_EQ(rig.card->Eeprom().Byte(716), static_cast<uint8_t>(static_cast<uint16_t>(fir[0]) >> 8))
        << "two a word, the first in bits 16-31";
    EXPECT_EQ(frt1066_eeprom_write_firfilter(rig.regs, 3, 0, fir.data(), 164), UD_ERROR_FRT1066_BAD_ARGUMENT);

    const std::array<uint16_t, 4> delays{1, 2, 0xFFFF, 4};
    ASSERT_EQ(frt1066_eeprom_write_adcdelays(rig.regs, 4, delays.data(), 4), 0);
    std::array<uint16_t, 4> delaysRead{};
    ASSERT_EQ(frt1066_eeprom_read_adcdelays(rig.regs, 4, delaysRead.data(), 4), 0);
    EXPECT_EQ(delaysRead, delays);
    EXPECT_EQ(frt1066_eeprom_read_adcdelays(rig.regs, 3, delaysRead.data(), 4),
              UD_ERROR_FRT1066_BAD_ARGUMENT);
    EXPECT_EQ(frt1066_eeprom_write_lookup(rig.regs, 4, coefficients.data(), 10),
              UD_ERROR_FRT1066_LOOKUP_TABLE);
}

TEST_F(Frt1066Test, AFailedZoneWriteIsReportedAndLeavesNoValidHeader)
{
    const std::array<float, 10> coefficients{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(frt1066_eeprom_write_lookup(rig.regs, 0, coefficients.data(), 10), 0);
    rig.card->Eeprom().SetWriteNeverEnds(true);
    EXPECT_EQ(frt1066_eeprom_write_lookup(rig.regs, 0, coefficients.data(), 10),
              UD_ERROR_EEPROM_WRITE_TIMEOUT);
}

// A write cycle that hangs stores nothing after it: the header that would
// mark the zone invalid after the failed data was lost too, and the old
// header, still valid, vouched for a FIR filter half old and half new once
// the hung page came through.
TEST_F(Frt1066Test, AZoneRewriteThatHangsLeavesNoValidHeaderOverMixedData)
{
    const std::vector<int16_t> first(164, 0x1111);
    const std::vector<int16_t> second(164, 0x2222);
    ASSERT_EQ(frt1066_eeprom_write_firfilter(rig.regs, 2, 0, first.data(), 164), 0);
    rig.card->Eeprom().SetWriteNeverEnds(true);
    EXPECT_EQ(frt1066_eeprom_write_firfilter(rig.regs, 2, 0, second.data(), 164),
              UD_ERROR_EEPROM_WRITE_TIMEOUT);
    // The chip comes back: the status read ends the hung cycle.
    rig.card->Eeprom().SetWriteNeverEnds(false);
    ASSERT_EQ(write_op_code(rig.regs, 5), 0);
    EXPECT_EQ(read_data(rig.regs, 8) & 1, 1u);
    EXPECT_EQ(read_data(rig.regs, 8) & 1, 0u);
    std::vector<int16_t> back(164, 0);
    EXPECT_EQ(frt1066_eeprom_read_firfilter(rig.regs, 2, 0, back.data(), 164), UD_ERROR_FRT1066_EEPROM_NODATA)
        << back.front() << " " << back.back();
    ASSERT_EQ(frt1066_eeprom_write_firfilter(rig.regs, 2, 0, second.data(), 164), 0);
    ASSERT_EQ(frt1066_eeprom_read_firfilter(rig.regs, 2, 0, back.data(), 164), 0);
    EXPECT_EQ(back, second);
}

// Entries of the lookup table against an exact polyval (the coefficients as
// float32, then x = i - 2048, p(x) rounded half away from zero).
TEST(FrtLookupTest, EntriesAgreeWithALongDoublePolyval)
{
    struct Set
    {
        std::array<float, 10> coefficients;
        std::array<int16_t, 10> entries;
    };
    const std::array<int32_t, 10> indices{0, 1, 100, 1000, 2047, 2048, 2049, 3000, 4000, 4095};
    const std::array<Set, 2> sets{{{{12.5F, 0.6F, -1.2e-4F, 2.5e-8F, 0, 0, 0, 0, 0, 1e-31F},
                                    {-30944, -30928, -28752, -12432, 192, 208, 208, 7952, 14592, 15232}},
                                   {{-3.25F, 1.5F, 0, 0, 0, 0, 0, 0, 0, 0},
                                    {-32768, -32768, -32768, -25200, -80, -48, -32, 22800, 32752, 32752}}}};
    TestGltRig rig;
    for (const Set& set : sets) {
        ASSERT_EQ(frt1066_eeprom_write_lookup(rig.regs, 1, set.coefficients.data(), 10), 0);
        std::vector<int16_t> table(4096);
        ASSERT_EQ(frt1066_eeprom_read_lookup(rig.regs, 1, nullptr, 0, table.data(), 4096), 0);
        for (size_t k = 0; k < indices.size(); ++k) {
            EXPECT_EQ(table[static_cast<size_t>(indices[k])], set.entries[k]) << indices[k];
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 10> notANumber{nan, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(frt1066_eeprom_write_lookup(rig.regs, 1, notANumber.data(), 10), 0);
    std::vector<int16_t> table(4096, 7);
    ASSERT_EQ(frt1066_eeprom_read_lookup(rig.regs, 1, nullptr, 0, table.data(), 4096), 0);
    EXPECT_EQ(table[5], 0);
}

// Polynomials whose values are whole or lie half-way: the entries are their
// values rounded half away from zero, alike on both sides of zero (the
// identity maps every code onto itself, the lowest one included).
TEST(FrtLookupTest, WholeAndHalfValuesRoundAlikeOnBothSidesOfZero)
{
    struct Case
    {
        std::array<float, 10> coefficients;
        int32_t index;
        int16_t entry;
    };
    const std::array<Case, 10> cases{{{{0, 1}, 0, -32768},
                                      {{0, 1}, 2043, -80},
                                      {{0, 1}, 2047, -16},
                                      {{0, 1}, 2053, 80},
                                      {{0, 1}, 4095, 32752},
                                      {{-0.5F, 0}, 9, -16},
                                      {{0.5F, 0}, 9, 16},
                                      {{-1.5F, 0}, 9, -32},
                                      {{-1.25F, 0}, 9, -16},
                                      {{-0.75F, 0}, 9, -16}}};
    TestGltRig rig;
    for (const Case& c : cases) {
        ASSERT_EQ(frt1066_eeprom_write_lookup(rig.regs, 2, c.coefficients.data(), 10), 0);
        std::vector<int16_t> table(4096);
        ASSERT_EQ(frt1066_eeprom_read_lookup(rig.regs, 2, nullptr, 0, table.data(), 4096), 0);
        EXPECT_EQ(table[static_cast<size_t>(c.index)], c.entry)
            << "c0 " << c.coefficients[0] << " c1 " << c.coefficients[1] << " index " << c.index;
    }
    const std::array<float, 10> identity{0, 1};
    ASSERT_EQ(frt1066_eeprom_write_lookup(rig.regs, 2, identity.data(), 10), 0);
    std::vector<int16_t> table(4096);
    ASSERT_EQ(frt1066_eeprom_read_lookup(rig.regs, 2, nullptr, 0, table.data(), 4096), 0);
    for (int32_t i = 0; i < 4096; ++i) {
        ASSERT_EQ(table[static_cast<size_t>(i)], (i - 2048) * 16) << i;
    }
}

class Frt9566Test : public ::testing::Test
{
protected:
    TestGltRig rig{Mezzanine::Frt9566};
};

TEST_F(Frt9566Test, SetUpAndStartOnAHealthyMezzanine)
{
    ASSERT_EQ(frt9566_init(rig.regs), 0);
    ASSERT_EQ(frt9566_init_mezz(rig.regs), 0);
    ASSERT_EQ(frt9566_config_tor(rig.regs, 0, 4096, 1), 0);
    ASSERT_EQ(frt9566_config_fen(rig.regs, 1), 0);
    EXPECT_EQ(rig.card->Register(0x30C), 0x400A0000u);
    ASSERT_EQ(frt9566_config_trig(rig.regs, 1), 0);
    ASSERT_EQ(frt9566_config_mezz(rig.regs, 0), 0);
    ASSERT_EQ(frt9566_start_acquisition(rig.regs), 0);
    EXPECT_TRUE(rig.card->Acquiring());
    ASSERT_EQ(frt9566_stop_acquisition(rig.regs), 0);
    EXPECT_FALSE(rig.card->Acquiring());
    EXPECT_EQ(frt9566_config_mezz(rig.regs, 6), UD_ERROR_FRT9566_BAD_ARGUMENT);
    EXPECT_EQ(frt9566_config_mezz(rig.regs, 5), 0);
    EXPECT_EQ(rig.card->Register(0x4228), 0x10000000u);
    ASSERT_EQ(frt9566_start_acquisition(rig.regs), 0) << "a test mode starts through its own register";
    EXPECT_EQ(rig.card->Register(0x4228), 0x10010000u);
}

TEST_F(Frt9566Test, FaultsOfTheMezzanineAreNamedInTheirOrder)
{
    rig.card->Pin(0x421C, 0);
    EXPECT_EQ(frt9566_init_mezz(rig.regs), UD_ERROR_FRT9566_TIMEBASE);
    rig.card->Unpin(0x421C);
    rig.card->Pin(0x4238, 0x10000);
    EXPECT_EQ(frt9566_init_mezz(rig.regs), UD_ERROR_FRT9566_FRAME_PATTERN);
    rig.card->Pin(0x4210, 1);
    EXPECT_EQ(frt9566_init_mezz(rig.regs), UD_ERROR_FRT9566_INPUT_FIFO);
    rig.card->Pin(0x4214, 1);
    EXPECT_EQ(frt9566_init_mezz(rig.regs), UD_ERROR_FRT9566_OUTPUT_FIFO) << "the later condition wins";
    EXPECT_EQ(frt9566_start_acquisition(rig.regs), UD_ERROR_FRT9566_INPUT_FIFO) << "the first match wins";
    rig.card->Unpin(0x4210);
    rig.card->Unpin(0x4214);
    EXPECT_EQ(frt9566_start_acquisition(rig.regs), UD_ERROR_FRT9566_FRAME_PATTERN);
    rig.card->Pin(0x4200, 0x30000);
    EXPECT_EQ(frt9566_start_acquisition(rig.regs), UD_ERROR_FRT9566_CLEAR_ADC);
}

TEST_F(Frt9566Test, GainsAndOffsetsGoToTheMezzanineAndTheEeprom)
{
    std::array<uint16_t, 16> pairs{};
    for (uint16_t i = 0; i < 8; ++i) {
        pairs[2 * i] = static_cast<uint16_t>(0x8000 + i);
        pairs[2 * i + 1] = static_cast<uint16_t>(0x100 * i);
    }
    pairs[6] = 0;
    ASSERT_EQ(frt9566_config_mezz_wc(rig.regs, pairs.data()), 0);
    EXPECT_EQ(rig.card->Gain(0), 0x8000u);
    EXPECT_EQ(rig.card->Offset(7), 0x700u);
    EXPECT_EQ(rig.card->Gain(3), 1u) << "a gain of 0 is written as 0x10000";
    EXPECT_EQ(frt9566_config_mezz_wc(rig.regs, nullptr), 0);

    std::array<uint16_t, 16> read{};
    EXPECT_EQ(frt9566_eeprom_read_caliber(rig.regs, read.data()), UD_ERROR_FRT9566_EEPROM_NODATA);
    ASSERT_EQ(frt9566_eeprom_write_caliber(rig.regs, pairs.data()), 0);
    ASSERT_EQ(frt9566_eeprom_read_caliber(rig.regs, read.data()), 0);
    EXPECT_EQ(read, pairs);
    EXPECT_EQ(frt9566_eeprom_read_caliber(rig.regs, nullptr), 0);
    EXPECT_EQ(rig.card->Eeprom().Byte(168 + 20), 0xE0u);
    EXPECT_EQ(frt9566_eeprom_write_caliber(rig.regs, nullptr), UD_ERROR_FRT9566_BAD_ARGUMENT);
    rig.card->Eeprom().SetByte(168 + 3 * 20, 0);
    EXPECT_EQ(frt9566_eeprom_read_caliber(rig.regs, read.data()), UD_ERROR_FRT9566_EEPROM_NODATA);
}

// The eight records span four EEPROM pages and each carries the same valid
// header: a rewrite whose first page cycle hangs stores that page once the
// chip comes back and none after it, and the read must not hand back the
// new first records with the old rest as one calibration.
TEST_F(Frt9566Test, ACaliberRewriteThatHangsLeavesNoValidRecordsOverMixedData)
{
    std::array<uint16_t, 16> first{};
    std::array<uint16_t, 16> second{};
    first.fill(0x1111);
    second.fill(0x2222);
    ASSERT_EQ(frt9566_eeprom_write_caliber(rig.regs, first.data()), 0);
    rig.card->Eeprom().SetWriteNeverEnds(true);
    EXPECT_EQ(frt9566_eeprom_write_caliber(rig.regs, second.data()), UD_ERROR_EEPROM_WRITE_TIMEOUT);
    // The chip comes back: the status read ends the hung cycle.
    rig.card->Eeprom().SetWriteNeverEnds(false);
    ASSERT_EQ(write_op_code(rig.regs, 5), 0);
    EXPECT_EQ(read_data(rig.regs, 8) & 1, 1u);
    EXPECT_EQ(read_data(rig.regs, 8) & 1, 0u);
    std::array<uint16_t, 16> back{};
    EXPECT_EQ(frt9566_eeprom_read_caliber(rig.regs, back.data()), UD_ERROR_FRT9566_EEPROM_NODATA)
        << std::hex << back.front() << " " << back.back();
    ASSERT_EQ(frt9566_eeprom_write_caliber(rig.regs, second.data()), 0);
    ASSERT_EQ(frt9566_eeprom_read_caliber(rig.regs, back.data()), 0);
    EXPECT_EQ(back, second);
}
