#include "MvStatusCodes.h"
#include "TRcBoardReadQW1066Buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace qw1066buffer_test {

using Buffer = TRcBoardReadQW1066Buffer;

constexpr int32_t Words = 8192;

// Word k of buffer b holds the sample (b << 15) | k, so each sample names its
// source: buffer 1's are negative. The low half is never read.
void FillSourceAndIndex(Buffer& buffer)
{
    for (int32_t b = 0; b < 2; ++b) {
        uint32_t* words = buffer.GetDataP(static_cast<Buffer::Buffer>(b));
        for (int32_t k = 0; k < Words; ++k) {
            words[k] = ((static_cast<uint32_t>(b) << 15 | static_cast<uint32_t>(k)) << 16) | 0xBEEFu;
        }
    }
}

enum class Routine
{
    Combine1,
    Combine2,
    Combine4,
    Frt9566
};

DDrStatus FillWith(const Buffer& buffer, Routine routine, int32_t channel, MvPath path, int64_t start,
                   int32_t count, uint32_t length, void* out)
{
    switch (routine) {
    case Routine::Combine1:
        return buffer.Combine1_FRT1066Fill(channel, start, count, length, out);
    case Routine::Combine2:
        return buffer.Combine2_FRT1066Fill(channel, path, start, count, length, out);
    case Routine::Combine4:
        return buffer.Combine4_FRT1066Fill(start, count, length, out);
    case Routine::Frt9566:
        return buffer.Combine1_FRT9566Fill(channel, start, count, length, out);
    }
    return DDrStatus(MORVANE_ERROR_NOT_SUPPORTED);
}

struct Reference
{
    Routine routine;
    int32_t channel;
    MvPath path;
    int64_t start;
    int32_t count;
    uint32_t length;
    std::array<int16_t, 4> head;
    int64_t sum;
    int64_t weightedSum;
};

// Computed by numpy from the word map (vectorised index arithmetic, C-style
// remainder with np.fmod) over the same source-and-index buffers: the first
// four samples, their sum and the sum weighted by position 1..count.
const Reference References[] = {
    {Routine::Combine1, 0, 0, 10, 50, 8192u, {20, 22, 24, 26}, 3450, 108800},
    {Routine::Combine1, 0, 0, 4000, 200, 8192u, {8000, 8002, 8004, 8006}, 787832, 39615952},
    {Routine::Combine1, 1, 0, 10, 50, 8192u, {21, 23, 25, 27}, 3500, 110075},
    {Routine::Combine1, 1, 0, 4000, 200, 8192u, {8001, 8003, 8005, 8007}, 788032, 39636052},
    {Routine::Combine1, 2, 0, 10, 50, 8192u, {-32747, -32745, -32743, -32741}, -1634900, -41669125},
    {Routine::Combine1, 2, 0, 4000, 200, 8192u, {-24767, -24765, -24763, -24761}, -5765568, -619000748},
    {Routine::Combine1, 3, 0, 10, 50, 8192u, {-32748, -32746, -32744, -32742}, -1634950, -41670400},
    {Routine::Combine1, 3, 0, 4000, 200, 8192u, {-24768, -24766, -24764, -24762}, -5765768, -619020848},
    {Routine::Combine1, 5, 0, 10, 50, 8192u, {20, 22, 24, 26}, 3450, 108800},
    {Routine::Combine1, 5, 0, 4000, 200, 8192u, {8000, 8002, 8004, 8006}, 787832, 39615952},
    {Routine::Combine2, 0, 1, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 1, 1, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 2, 1, 8100, 150, 8192u, {8100, 8101, 8102, 8103}, 751039, 35128426},
    {Routine::Combine2, 3, 1, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 0, 2, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 1, 2, 8100, 150, 8192u, {8100, 8101, 8102, 8103}, 751039, 35128426},
    {Routine::Combine2, 2, 2, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 3, 2, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 0, 3, 8100, 150, 8192u, {8100, 8101, 8102, 8103}, 751039, 35128426},
    {Routine::Combine2, 1, 3, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 2, 3, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 3, 3, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 0, 4, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 1, 4, 8100, 150, 8192u, {8100, 8101, 8102, 8103}, 751039, 35128426},
    {Routine::Combine2, 2, 4, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 3, 4, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 0, 5, 8100, 150, 8192u, {8100, 8101, 8102, 8103}, 751039, 35128426},
    {Routine::Combine2, 1, 5, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 2, 5, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 3, 5, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 0, 6, 8100, 150, 8192u, {8100, 8101, 8102, 8103}, 751039, 35128426},
    {Routine::Combine2, 1, 6, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 2, 6, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine2, 3, 6, 8100, 150, 8192u, {-24668, -24667, -24666, -24665}, -4164161, -335969174},
    {Routine::Combine4, 0, 0, 4, 102, 8192u, {2, -32766, 3, -32765}, -1668414, -86714705},
    {Routine::Combine4, 0, 0, 7, 33, 8192u, {3, -32765, 4, -32764}, -523933, -8905365},
    {Routine::Combine4, 0, 0, 16000, 500, 8192u, {8000, -24768, 8001, -24767}, -5080022, -1453885485},
    {Routine::Frt9566, 0, 0, 0, 100, 10000u, {-32765, -32761, -32757, -32753}, -3256700, -164130050},
    {Routine::Frt9566, 0, 0, 3, 2000, 8192u, {-32753, -32749, -32745, -32741}, -57510000, -54872089000},
    {Routine::Frt9566, 1, 0, 0, 100, 10000u, {3, 7, 11, 15}, 20100, 1348350},
    {Routine::Frt9566, 1, 0, 3, 2000, 8192u, {15, 19, 23, 27}, 8026000, 10696679000},
    {Routine::Frt9566, 2, 0, 0, 100, 10000u, {-32766, -32762, -32758, -32754}, -3256800, -164135100},
    {Routine::Frt9566, 2, 0, 3, 2000, 8192u, {-32754, -32750, -32746, -32742}, -57512000, -54874090000},
    {Routine::Frt9566, 3, 0, 0, 100, 10000u, {2, 6, 10, 14}, 20000, 1343300},
    {Routine::Frt9566, 3, 0, 3, 2000, 8192u, {14, 18, 22, 26}, 8024000, 10694678000},
    {Routine::Frt9566, 4, 0, 0, 100, 10000u, {-32767, -32763, -32759, -32755}, -3256900, -164140150},
    {Routine::Frt9566, 4, 0, 3, 2000, 8192u, {-32755, -32751, -32747, -32743}, -57514000, -54876091000},
    {Routine::Frt9566, 5, 0, 0, 100, 10000u, {1, 5, 9, 13}, 19900, 1338250},
    {Routine::Frt9566, 5, 0, 3, 2000, 8192u, {13, 17, 21, 25}, 8022000, 10692677000},
    {Routine::Frt9566, 6, 0, 0, 100, 10000u, {-32768, -32764, -32760, -32756}, -3257000, -164145200},
    {Routine::Frt9566, 6, 0, 3, 2000, 8192u, {-32756, -32752, -32748, -32744}, -57516000, -54878092000},
    {Routine::Frt9566, 7, 0, 0, 100, 10000u, {0, 4, 8, 12}, 19800, 1333200},
    {Routine::Frt9566, 7, 0, 3, 2000, 8192u, {12, 16, 20, 24}, 8020000, 10690676000},
    {Routine::Frt9566, 9, 0, 0, 100, 10000u, {0, 4, 8, 12}, 19800, 1333200},
    {Routine::Frt9566, 9, 0, 3, 2000, 8192u, {12, 16, 20, 24}, 8020000, 10690676000},
    {Routine::Frt9566, -1, 0, 0, 100, 10000u, {0, 4, 8, 12}, 19800, 1333200},
    {Routine::Frt9566, -1, 0, 3, 2000, 8192u, {12, 16, 20, 24}, 8020000, 10690676000},
};

TEST(TRcBoardReadQW1066Buffer, EveryRoutineAgreesWithTheReferenceWordMap)
{
    Buffer buffer(Words);
    ASSERT_EQ(buffer.GetNbrWords(), Words);
    EXPECT_EQ(Buffer::GetElementSize(), 4);
    FillSourceAndIndex(buffer);
    for (const Reference& r : References) {
        SCOPED_TRACE(::testing::Message() << "routine " << static_cast<int>(r.routine) << " channel "
                                          << r.channel << " path " << r.path << " start " << r.start);
        std::vector<int16_t> out(static_cast<size_t>(r.count), 0x5A5A);
        ASSERT_EQ(
            FillWith(buffer, r.routine, r.channel, r.path, r.start, r.count, r.length, out.data()).GetCode(),
            VI_SUCCESS);
        EXPECT_EQ((std::array<int16_t, 4>{out[0], out[1], out[2], out[3]}), r.head);
        int64_t sum = 0;
        int64_t weighted = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            sum += out[i];
            weighted += static_cast<int64_t>(i + 1) * out[i];
        }
        EXPECT_EQ(sum, r.sum);
        EXPECT_EQ(weighted, r.weightedSum);
    }
}

TEST(TRcBoardReadQW1066Buffer, SamplesAreTheSignedUpperHalves)
{
    Buffer buffer(4);
    uint32_t* words = buffer.GetDataP(Buffer::Buffer0);
    words[0] = 0x8000FFFFu;
    words[1] = 0x7FFF0000u;
    words[2] = 0xFFFF1234u;
    words[3] = 0x00017FFFu;
    std::array<int16_t, 4> out{};
    // Channel 0 takes the even words, channel 1 the odd ones.
    ASSERT_EQ(buffer.Combine1_FRT1066Fill(0, 0, 2, 4, out.data()).GetCode(), VI_SUCCESS);
    ASSERT_EQ(buffer.Combine1_FRT1066Fill(1, 0, 2, 4, out.data() + 2).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out, (std::array<int16_t, 4>{-32768, -1, 32767, 1}));
}

// The buffers are of a fixed size: a fill that would index past them, or
// before them, is refused whole and leaves the array as it was.
TEST(TRcBoardReadQW1066Buffer, AFillOutsideTheBufferIsRefusedBeforeWriting)
{
    Buffer buffer(Words);
    FillSourceAndIndex(buffer);
    struct Case
    {
        const char* what;
        Routine routine;
        int32_t channel;
        MvPath path;
        int64_t start;
        int32_t count;
        uint32_t length;
        int32_t status;
    };
    const Case cases[] = {
        {"a linear fill past the end", Routine::Combine1, 0, 0, 0, Words / 2 + 1, 100u * (Words / 2 + 1),
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"an image longer than the buffer", Routine::Combine2, 0, 6, Words - 2, 4, 2u * Words,
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"a four-ADC fill past the end", Routine::Combine4, 0, 0, 2 * Words, 2, 4u * Words,
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"an FRT9566 fill past the end", Routine::Frt9566, 3, 0, 0, Words / 4 + 1, 100u * Words,
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"a negative start", Routine::Combine2, 0, 6, -1, 4, Words, MORVANE_ERROR_BUFFER_OVERFLOW},
        {"no image", Routine::Combine4, 0, 0, 0, 4, 0u, MORVANE_ERROR_BUFFER_OVERFLOW},
        {"path 0 for two ADCs", Routine::Combine2, 0, 0, 0, 4, Words, MORVANE_ERROR_NOT_SUPPORTED},
        {"path 7 for two ADCs", Routine::Combine2, 0, 7, 0, 4, Words, MORVANE_ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> out(static_cast<size_t>(c.count), 0x5A5A);
        EXPECT_EQ(
            FillWith(buffer, c.routine, c.channel, c.path, c.start, c.count, c.length, out.data()).GetCode(),
            c.status);
        EXPECT_EQ(out, std::vector<int16_t>(static_cast<size_t>(c.count), 0x5A5A));
    }
    // The largest fills that fit.
    std::vector<int16_t> out(Words);
    EXPECT_EQ(buffer.Combine1_FRT1066Fill(3, 0, Words / 2, 100u * Words, out.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(buffer.Combine4_FRT1066Fill(0, Words * 2, 100u * Words, std::vector<int16_t>(2 * Words).data())
                  .GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(buffer.Combine1_FRT9566Fill(6, 0, Words / 4, 100u * Words, out.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(buffer.Combine4_FRT1066Fill(0, 0, 0u, nullptr).GetCode(), VI_SUCCESS) << "nothing to fill";
    EXPECT_EQ(buffer.Combine4_FRT1066Fill(0, 2, Words, nullptr).GetCode(), MORVANE_ERROR_DATA_ARRAY);
}

// A digitizer read hands the caller's untyped array on as it lies, at any
// byte: every routine, the wrapping and the linear walks and a start before
// the image alike, puts there the bytes an aligned array receives, and none
// around them.
TEST(TRcBoardReadQW1066Buffer, EveryRoutineFillsAnArrayAtAnyByte)
{
    Buffer buffer(Words);
    FillSourceAndIndex(buffer);
    std::vector<Reference> cases(std::begin(References), std::end(References));
    cases.push_back({Routine::Combine2, 0, 6, -8192, 1, 8192u, {}, 0, 0});
    for (const Reference& r : cases) {
        SCOPED_TRACE(::testing::Message() << "routine " << static_cast<int>(r.routine) << " channel "
                                          << r.channel << " path " << r.path << " start " << r.start);
        std::vector<int16_t> aligned(static_cast<size_t>(r.count));
        ASSERT_EQ(FillWith(buffer, r.routine, r.channel, r.path, r.start, r.count, r.length, aligned.data())
                      .GetCode(),
                  VI_SUCCESS);
        const size_t bytes = aligned.size() * sizeof(int16_t);
        std::vector<uint8_t> block(bytes + 2, 0xA5);
        ASSERT_EQ(FillWith(buffer, r.routine, r.channel, r.path, r.start, r.count, r.length, block.data() + 1)
                      .GetCode(),
                  VI_SUCCESS);
        EXPECT_EQ(0, std::memcmp(block.data() + 1, aligned.data(), bytes));
        EXPECT_EQ(0xA5, block.front());
        EXPECT_EQ(0xA5, block.back());
    }
    std::vector<uint8_t> block(2 * Words + 1);
    EXPECT_EQ(buffer.FillLinear(true, 3, 0, 0, Words / 4, block.data() + 1).GetCode(), VI_SUCCESS);
}

// The routines' word maps as plain per-sample formulas: the index of sample i
// in its buffer before reduction, and the buffer.
struct PlainWord
{
    int32_t buffer;
    int64_t word;
};

PlainWord PlainWordOf(Routine routine, int32_t channel, MvPath path, int64_t start, int64_t i)
{
    constexpr int32_t pairFirst[] = {2, 1, 0, 1, 0, 0};
    switch (routine) {
    case Routine::Combine1:
        return {channel == 2 || channel == 3 ? 1 : 0,
                2 * i + (channel == 1 || channel == 2 ? 1 : 0) + 2 * start};
    case Routine::Combine2:
        return {channel == pairFirst[path - 1] ? 0 : 1, i + start};
    case Routine::Combine4:
        return {i % 2 == 0 ? 0 : 1, i / 2 + start / 2};
    case Routine::Frt9566: {
        const int32_t known = channel >= 0 && channel < 8 ? channel : 7;
        return {known % 2 == 0 ? 1 : 0, 4 * i + (3 - known / 2) + 4 * start};
    }
    }
    return {0, 0};
}

// Random fills, wrapping or not, across every routine and image length
// (shorter than a step, shorter than the buffer, longer), give what the
// plain formulas reduced word by word give, and refuse where they leave the
// buffer, before writing anything.
TEST(TRcBoardReadQW1066Buffer, RandomFillsAgreeWithThePlainWordFormulas)
{
    constexpr int32_t words = 1000;
    Buffer buffer(words);
    for (int32_t b = 0; b < 2; ++b) {
        uint32_t* data = buffer.GetDataP(static_cast<Buffer::Buffer>(b));
        for (int32_t k = 0; k < words; ++k) {
            data[k] = (static_cast<uint32_t>(b * 20000 + k) << 16) | 0xBEEFu;
        }
    }
    std::mt19937 random(20261230);
    const auto uniform = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    const Routine routines[] = {Routine::Combine1, Routine::Combine2, Routine::Combine4, Routine::Frt9566};
    int32_t accepted = 0;
    for (int32_t trial = 0; trial < 4000; ++trial) {
        const Routine routine = routines[uniform(0, 3)];
        const auto channel = static_cast<int32_t>(uniform(-1, 9));
        const auto path = static_cast<MvPath>(routine == Routine::Combine2 ? uniform(1, 6) : 0);
        const int64_t start = uniform(0, 9) == 0 ? uniform(-5, -1) : uniform(0, 3 * words);
        const auto count = static_cast<int32_t>(uniform(1, 1500));
        const int64_t lengths[] = {uniform(1, 5), uniform(6, words), uniform(words + 1, 3 * words)};
        const auto length = static_cast<uint32_t>(lengths[uniform(0, 2)]);
        SCOPED_TRACE(::testing::Message()
                     << "routine " << static_cast<int>(routine) << " channel " << channel << " path " << path
                     << " start " << start << " count " << count << " length " << length);
        std::vector<int16_t> expected(static_cast<size_t>(count), 0x5A5A);
        bool fits = true;
        for (int64_t i = 0; i < count && fits; ++i) {
            const PlainWord plain = PlainWordOf(routine, channel, path, start, i);
            const int64_t index = plain.word % int64_t{length};
            fits = index >= 0 && index < words;
            if (fits) {
                expected[static_cast<size_t>(i)] = static_cast<int16_t>(plain.buffer * 20000 + index);
            }
        }
        if (!fits) {
            expected.assign(static_cast<size_t>(count), 0x5A5A);
        }
        std::vector<int16_t> out(static_cast<size_t>(count), 0x5A5A);
        const DDrStatus status = FillWith(buffer, routine, channel, path, start, count, length, out.data());
        ASSERT_EQ(status.GetCode(), fits ? VI_SUCCESS : MORVANE_ERROR_BUFFER_OVERFLOW);
        ASSERT_EQ(out, expected);
        accepted += fits ? 1 : 0;
    }
    // Both outcomes are well represented.
    EXPECT_GT(accepted, 400);
    EXPECT_LT(accepted, 3600);
}

} // namespace qw1066buffer_test

namespace qw1066buffer_test {

// The readers' linear fill from a first sample on gives the samples of the
// fill from sample 0 that reaches as far, from that sample on, for random
// records of every routine (four ADCs pair their samples in the words of
// both buffers, so odd first samples count there); one that would reach
// past the buffers is refused whole and leaves the array as it was.
TEST(TRcBoardReadQW1066Buffer, ALinearFillFromAFirstSampleIsTheFillFromSampleZeroShifted)
{
    Buffer buffer(Words);
    FillSourceAndIndex(buffer);
    std::mt19937 random(1066);
    const auto uniform = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    for (int32_t trial = 0; trial < 2000; ++trial) {
        const bool eight = uniform(0, 4) == 0;
        const auto path = static_cast<MvPath>(eight ? 0 : uniform(0, Buffer::LastFourAdcPath));
        const auto channel = static_cast<int32_t>(uniform(0, eight ? 7 : 3));
        // The samples of a channel the buffers hold.
        const int64_t samples = eight                            ? Words / 4
                                : path == 0                      ? Words / 2
                                : path <= Buffer::LastTwoAdcPath ? Words
                                                                 : 2 * Words;
        const int64_t start = uniform(0, samples);
        const auto count = static_cast<int32_t>(uniform(0, samples - start + 2));
        SCOPED_TRACE(::testing::Message() << (eight ? "eight channels" : "four channels") << ", path " << path
                                          << ", channel " << channel << ", " << count << " from " << start);
        std::vector<int16_t> out(static_cast<size_t>(count), 0x5A5A);
        const DDrStatus status = buffer.FillLinear(eight, channel, path, start, count, out.data());
        if (start + count > samples) {
            EXPECT_EQ(status.GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
            EXPECT_EQ(out, std::vector<int16_t>(static_cast<size_t>(count), 0x5A5A));
            continue;
        }
        std::vector<int16_t> whole(static_cast<size_t>(start + count));
        ASSERT_EQ(buffer.FillLinear(eight, channel, path, 0, static_cast<int32_t>(whole.size()), whole.data())
                      .GetCode(),
                  VI_SUCCESS);
        ASSERT_EQ(status.GetCode(), VI_SUCCESS);
        EXPECT_EQ(out, std::vector<int16_t>(whole.begin() + start, whole.end()));
    }
}

} // namespace qw1066buffer_test
