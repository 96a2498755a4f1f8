#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "UTlProcessing.h"

namespace utl_processing_test {

TEST(UTlProcessing, AverageAddsFromTheIndexAsSigned)
{
    std::array<char, 6> data = {9, 9, static_cast<char>(-128), 127, static_cast<char>(-1), 9};
    std::array<int32_t, 3> sum = {1, 2, 3};
    UTlProcessing<char> processing(data.data(), sum.data());
    processing.AddForAverage(2, 3);
    EXPECT_EQ(sum, (std::array<int32_t, 3>{-127, 129, 2}));
    processing.AddForAverage(0, 0);
    processing.AddForAverage(0, -4);
    EXPECT_EQ(sum, (std::array<int32_t, 3>{-127, 129, 2}));
}

TEST(UTlProcessing, AccumulateMovesTheValidSamplesToTheStart)
{
    std::array<short, 10> data = {0, 0, 0, 0, 0, 0, 0, -32768, 32767, -5};
    std::array<int32_t, 3> sum = {};
    UTlProcessing<short> processing(data.data(), sum.data());
    for (int call = 0; call < 3; ++call) {
        processing.AddForAccumulate(call == 0 ? 7 : 0, 3);
    }
    EXPECT_EQ(sum, (std::array<int32_t, 3>{-3 * 32768, 3 * 32767, -15}));
    EXPECT_EQ(data[0], -32768);
    EXPECT_EQ(data[1], 32767);
    EXPECT_EQ(data[2], -5);
}

// The caller keeps its sums between accumulations, without bound: past the
// top of their 32 bits they go on from the bottom, and back.
TEST(UTlProcessing, AccumulatedSumsWrapAtTheirLimits)
{
    constexpr int32_t top = std::numeric_limits<int32_t>::max();
    constexpr int32_t bottom = std::numeric_limits<int32_t>::min();
    std::array<short, 4> data = {32767, -32768, 1, -1};
    std::array<int32_t, 4> sum = {top - 32766, bottom + 32767, top, bottom};
    UTlProcessing<short> processing(data.data(), sum.data());
    processing.AddForAccumulate(0, 4);
    EXPECT_EQ(sum, (std::array<int32_t, 4>{bottom, top, bottom, top}));
    std::array<char, 6> bytes = {0, 0, 127, static_cast<char>(-128), 0, 0};
    std::array<int32_t, 2> sums = {top, bottom};
    UTlProcessing<char> moved(bytes.data(), sums.data());
    moved.AddForAccumulate(2, 2);
    EXPECT_EQ(sums, (std::array<int32_t, 2>{bottom + 126, top - 127}));
}

// The mean of the sums is rounded half up (the floor of mean + 0.5), not
// truncated toward zero.
TEST(UTlProcessing, MeansRoundHalfUp)
{
    std::array<char, 1> data = {};
    std::array<int32_t, 7> sum = {5, -5, 4, -6, -3, 7, std::numeric_limits<int32_t>::min()};
    UTlProcessing<char> processing(data.data(), sum.data());
    processing.ReplaceByMeans(6, 2);
    EXPECT_EQ(sum, (std::array<int32_t, 7>{3, -2, 2, -3, -1, 4, std::numeric_limits<int32_t>::min()}));

    // The largest sums the limits allow keep their means.
    std::array<int32_t, 2> extremes = {std::numeric_limits<int32_t>::max(),
                                       std::numeric_limits<int32_t>::min()};
    UTlProcessing<char> wide(data.data(), extremes.data());
    wide.ReplaceByMeans(2, 16777216);
    EXPECT_EQ(extremes, (std::array<int32_t, 2>{128, -128}));
}

} // namespace utl_processing_test
