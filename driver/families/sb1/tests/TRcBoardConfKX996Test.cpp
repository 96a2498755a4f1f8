#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "TRcBoardConfKX996.h"
#include "TRcDesc.h"
#include "TRcFamilySb1.h"

namespace {

// A KX996 descriptor of one board revision.
std::unique_ptr<TRcDesc> Kx996Desc(bool notRevA, bool lowFreqInterleave)
{
    std::array<int32_t, 128> image{};
    image[36] = 3;
    image[58] = (notRevA ? 1 << 9 : 0) | (lowFreqInterleave ? 1 << 8 : 0);
    auto desc = std::make_unique<TRcDesc>(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc->DecodeFromRaw(image.data());
    return desc;
}

struct Kx996Row
{
    double minFreq;
    double maxFreq;
    double pllFreq;
    double stepFreq;
    int32_t vcoDivider;
    int32_t sparserBin;
    int32_t sparserFive;
    int32_t sparserDec;
    int32_t interleave;
};

void Kx996Expect(const Kx996Row& expected, const TRcFreqScale& row, int32_t index)
{
    EXPECT_EQ(expected.minFreq, row.minFreq) << index;
    EXPECT_EQ(expected.maxFreq, row.maxFreq) << index;
    EXPECT_EQ(expected.pllFreq, row.pllFreq) << index;
    EXPECT_DOUBLE_EQ(expected.stepFreq, row.stepFreq) << index;
    EXPECT_EQ((std::array<int32_t, 8>{1, expected.vcoDivider, expected.sparserBin, expected.sparserFive,
                                      expected.sparserDec, expected.interleave, -100, 0}),
              (std::array<int32_t, 8>{row.adcClockMode, row.vcoDivider, row.sparserBin, row.sparserFive,
                                      row.sparserDec, row.interleave, row.reserved1, row.reserved2}))
        << index;
}

TEST(TRcBoardConfKX996, FrequencyScaleTables)
{
    struct Case
    {
        bool notRevA;
        bool lowFreqInterleave;
        int32_t rows;
        std::array<Kx996Row, 6> spots; // rows 0, 1, 23 and the last three
    };
    const Case cases[] = {
        {false,
         false,
         27,
         {{{100, 200, 200e6, 0.25, 1, 0, 1, 5, 1},
           {200, 250, 200e6, 0.3125, 1, 2, 0, 5, 1},
           {50e6, 100e6, 200e6, 125e3, 1, 0, 0, 0, 1},
           {100e6, 200e6, 200e6, 250e3, 0, 0, 0, 0, 1},
           {200e6, 400e6, 200e6, 500e3, 0, 0, 0, 0, 2},
           {400e6, 800e6, 200e6, 1e6, 0, 0, 0, 0, 4}}}},
        {true,
         false,
         27,
         {{{100, 200, 200e6, 0.25, 0, 1, 1, 5, 1},
           {200, 250, 200e6, 0.3125, 0, 3, 0, 5, 1},
           {50e6, 100e6, 200e6, 125e3, 0, 1, 0, 0, 1},
           {100e6, 200e6, 200e6, 250e3, 0, 0, 0, 0, 1},
           {200e6, 400e6, 200e6, 500e3, 0, 0, 0, 0, 2},
           {400e6, 800e6, 200e6, 1e6, 0, 0, 0, 0, 4}}}},
        {true,
         true,
         28,
         {{{100, 200, 200e6, 0.25, 1, 0, 1, 5, 1},
           {200, 250, 200e6, 0.3125, 1, 2, 0, 5, 1},
           {50e6, 100e6, 200e6, 125e3, 1, 0, 0, 0, 1},
           {110e6, 200e6, 200e6, 250e3, 1, 0, 0, 0, 2},
           {200e6, 400e6, 200e6, 500e3, 0, 0, 0, 0, 2},
           {400e6, 800e6, 200e6, 1e6, 0, 0, 0, 0, 4}}}},
    };
    for (const Case& c : cases) {
        const auto desc = Kx996Desc(c.notRevA, c.lowFreqInterleave);
        int32_t count = -1;
        const TRcFreqScale* const table = TRcBoardConfKX996::GetFreqScales(*desc, 2, &count);
        ASSERT_EQ(c.rows, count) << "combine index 2 uses the whole table";
        const int32_t spots[] = {0, 1, 23, c.rows - 3, c.rows - 2, c.rows - 1};
        for (std::size_t spot = 0; spot < std::size(spots); ++spot) {
            Kx996Expect(c.spots[spot], table[spots[spot]], spots[spot]);
        }
        // Each scale's top is its synthesizer frequency through its dividers.
        for (int32_t row = 0; row < count; ++row) {
            const TRcFreqScale& s = table[row];
            const double top = s.pllFreq * s.interleave / std::pow(10.0, s.sparserDec) /
                               std::pow(5.0, s.sparserFive) / std::ldexp(1.0, s.sparserBin + s.vcoDivider);
            EXPECT_DOUBLE_EQ(s.maxFreq, top) << row;
            if (row < 24) {
                EXPECT_DOUBLE_EQ(s.maxFreq / 800, s.stepFreq) << row;
            }
        }
    }
    const auto lowFreq = Kx996Desc(false, true);
    int32_t count = 0;
    TRcBoardConfKX996::GetFreqScales(*lowFreq, 100, &count);
    EXPECT_EQ(28, count) << "never more rows than the table holds";
    TRcBoardConfKX996::GetFreqScales(*lowFreq, -30, &count);
    EXPECT_EQ(0, count);
    TRcBoardConfKX996::GetFreqScales(*Kx996Desc(false, false), 0, &count);
    EXPECT_EQ(25, count);
    TRcBoardConfKX996::GetFreqScales(*lowFreq, 0, &count);
    EXPECT_EQ(26, count);
}

TEST(TRcBoardConfKX996, TheFamilyInstallsItsScalesForTheDescriptor)
{
    const TRcDesc::FreqScalesHook previous = TRcDesc::SetFreqScalesHook(nullptr);
    EXPECT_TRUE(Kx996Desc(false, false)->GetIntCkScale(0, false).empty());
    TRcFamilySb1::Register();
    EXPECT_EQ(25u, Kx996Desc(false, false)->GetIntCkScale(0, false).size());
    TRcDesc::SetFreqScalesHook(previous);
}

} // namespace
