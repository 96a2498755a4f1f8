#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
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

// The data array is the caller's block of bytes, which the read fills at
// any address: 16-bit samples from an odd byte on are summed, and moved to
// the start, as aligned ones are.
TEST(UTlProcessing, SamplesAtAnOddByteAreSummedAndMoved)
{
    const std::array<int16_t, 5> samples = {-32768, 32767, -5, 300, -300};
    alignas(8) std::array<unsigned char, 1 + sizeof samples> block{};
    std::memcpy(block.data() + 1, samples.data(), sizeof samples);
    void* const data = block.data() + 1;
    std::array<int32_t, 3> sum = {1, 2, 3};
    UTlProcessing<short> averaged(data, sum.data());
    averaged.AddForAverage(2, 3);
    EXPECT_EQ(sum, (std::array<int32_t, 3>{-4, 302, -297}));

    UTlProcessing<short> accumulated(data, sum.data());
    accumulated.AddForAccumulate(2, 3);
    EXPECT_EQ(sum, (std::array<int32_t, 3>{-9, 602, -597}));
    std::array<int16_t, 3> moved{};
    std::memcpy(moved.data(), block.data() + 1, sizeof moved);
    EXPECT_EQ(moved, (std::array<int16_t, 3>{-5, 300, -300}));
    EXPECT_EQ(0, block[0]) << "nothing before the samples";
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
