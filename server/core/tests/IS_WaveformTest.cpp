#include "IS_Waveform.h"
#include "MVP_LittleEndian.h"
#include "WaveformRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

TEST(IS_Waveform, RawLimitsFollowTheSampleSizeAndTheConverter)
{
    struct Case
    {
        int32_t sampleSize;
        int32_t bits;
        int32_t max;
        int32_t min;
    };
    const Case cases[] = {
        {1, 8, 127, -128},
        {2, 10, 32704, -32705},
        {2, 14, 32764, -32765},
        {2, 16, 32767, -32768},
        // An unreadable resolution counts as 16 bits.
        {2, 0, 32767, -32768},
        {2, -2, 32767, -32768},
        {2, std::numeric_limits<int32_t>::min(), 32767, -32768},
        {4, 24, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
        {8, 0, 1, -1},
    };
    for (const Case& c : cases) {
        const WaveformRig rig(c.sampleSize, 1, 10, c.bits);
        EXPECT_EQ(c.max, rig.waveform.MaxRawValueOfConverter()) << c.sampleSize << " " << c.bits;
        EXPECT_EQ(c.min, rig.waveform.MinRawValueOfConverter()) << c.sampleSize << " " << c.bits;
    }
}

TEST(IS_Waveform, TheRangeStatusTellsOverflowUnderflowOrTheShareInUse)
{
    struct Case
    {
        int16_t low;
        int16_t high;
        int32_t status;
    };
    const Case cases[] = {
        {-100, 32764, -1}, {-32765, 100, -2}, {-32765, 32764, -3}, {-16000, 16765, 50}, {0, 0, 0}};
    int32_t acquisition = 0;
    for (const Case& c : cases) {
        WaveformRig rig(2, 3, 10);
        EXPECT_EQ(-4, rig.waveform.RangeStatus());
        rig.Set<int16_t>(0, 1, 9, c.low);
        rig.Set<int16_t>(2, 1, 0, c.high);
        rig.SetAcquisition(1, ++acquisition);
        rig.waveform.UpdateRangeStatus(1);
        EXPECT_EQ(c.status, rig.waveform.RangeStatus()) << c.low << " " << c.high;
        EXPECT_EQ(c.high, rig.waveform.MaxRawValue(1));
        EXPECT_EQ(c.low, rig.waveform.MinRawValue(1));
    }
}

TEST(IS_Waveform, TheRangeStatusIsEvaluatedOncePerAcquisition)
{
    WaveformRig rig(2, 1, 20);
    rig.SetAcquisition(0, 3);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(0, rig.waveform.RangeStatus());
    rig.Set<int16_t>(0, 0, 5, 32764);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(0, rig.waveform.RangeStatus());
    rig.SetAcquisition(0, 4);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(-1, rig.waveform.RangeStatus());
}

TEST(IS_Waveform, TheRangeStatusFollowsTheAcquisitionsPastTheCounterWrap)
{
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    WaveformRig rig(2, 1, 20);
    rig.SetAcquisition(0, max);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(0, rig.waveform.RangeStatus());
    // The acquisition after the last positive number.
    rig.Set<int16_t>(0, 0, 5, 32764);
    rig.SetAcquisition(0, min);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(-1, rig.waveform.RangeStatus());
    rig.Set<int16_t>(0, 0, 5, -32765);
    rig.SetAcquisition(0, min + 1);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(-2, rig.waveform.RangeStatus());
    // An older acquisition still counts as already seen.
    rig.Set<int16_t>(0, 0, 5, 0);
    rig.SetAcquisition(0, max);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(-2, rig.waveform.RangeStatus());
}

// An array made anew (a changed layout) while the instrument's counter is
// past half its range: the first acquisition it sees is evaluated.
TEST(IS_Waveform, TheFirstAcquisitionIsEvaluatedWhateverItsNumber)
{
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    for (const int32_t acquisition : {1, std::numeric_limits<int32_t>::max(), min, min + 5, -1}) {
        WaveformRig rig(2, 1, 20);
        rig.Set<int16_t>(0, 0, 5, 32764);
        rig.SetAcquisition(0, acquisition);
        rig.waveform.UpdateRangeStatus(0);
        EXPECT_EQ(-1, rig.waveform.RangeStatus()) << acquisition;
        // Later acquisitions follow as usual.
        rig.Set<int16_t>(0, 0, 5, 0);
        rig.SetAcquisition(0, static_cast<int32_t>(static_cast<uint32_t>(acquisition) + 1u));
        rig.waveform.UpdateRangeStatus(0);
        EXPECT_EQ(0, rig.waveform.RangeStatus()) << acquisition;
    }
    // Acquisition 0 is the number of a slot not filled yet.
    WaveformRig rig(2, 1, 20);
    rig.SetAcquisition(0, 0);
    rig.waveform.UpdateRangeStatus(0);
    EXPECT_EQ(-4, rig.waveform.RangeStatus());
}

// A slot with no sample to scan tells nothing of the range: the status
// evaluated before stays, the slot's own status is not known, and its
// acquisition is evaluated once its samples can be read.
TEST(IS_Waveform, ASlotWithoutSamplesToScanLeavesTheRangeStatus)
{
    enum class Empty
    {
        NoSegments,
        NoSamples,
        LayoutRenewed
    };
    for (const int32_t size : {1, 2, 4}) {
        for (const Empty empty : {Empty::NoSegments, Empty::NoSamples, Empty::LayoutRenewed}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, case " << static_cast<int>(empty));
            WaveformRig rig(size, 1, 10, 14, 2);
            // Slot 1 overflows at its first sample.
            switch (size) {
            case 1:
                rig.Set<int8_t>(0, 1, 0, std::numeric_limits<int8_t>::max());
                break;
            case 2:
                rig.Set<int16_t>(0, 1, 0, 32764);
                break;
            default:
                rig.Set<int32_t>(0, 1, 0, std::numeric_limits<int32_t>::max());
                break;
            }
            rig.SetAcquisition(1, 1);
            rig.waveform.UpdateRangeStatus(1);
            ASSERT_EQ(-1, rig.waveform.RangeStatus());

            uint8_t* descriptor = rig.waveform.SlotDescriptor(0);
            if (empty == Empty::NoSegments) {
                MVP_LittleEndian::PutInt32(descriptor + 8, 0);
            } else if (empty == Empty::NoSamples) {
                MVP_LittleEndian::PutInt32(descriptor + 12, 0);
            } else {
                // Slot 1 laid out with more segments renews every slot's
                // addresses.
                ASSERT_TRUE(rig.waveform.Allocate(5, size, 2, 8, 1));
            }
            rig.SetAcquisition(0, 2);
            rig.waveform.UpdateRangeStatus(0);
            EXPECT_EQ(-1, rig.waveform.RangeStatus());
            EXPECT_EQ(-4, rig.waveform.RangeStatusOf(0));

            MVP_LittleEndian::PutInt32(descriptor + 8, 1);
            MVP_LittleEndian::PutInt32(descriptor + 12, 10);
            ASSERT_TRUE(rig.waveform.Allocate(10, size, 1, 16, 0));
            rig.waveform.UpdateRangeStatus(0);
            EXPECT_EQ(0, rig.waveform.RangeStatus());
            EXPECT_EQ(0, rig.waveform.RangeStatusOf(0));
        }
    }
}

TEST(IS_Waveform, ExtremesOfASlotWithoutSegmentsAreTheTypesOpposites)
{
    const std::tuple<int32_t, int64_t, int64_t> cases[] = {
        {1, -128, 127},
        {2, -32768, 32767},
        {4, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
        {8, 0, 0}};
    for (const auto& [size, max, min] : cases) {
        WaveformRig rig(size, 1, 10);
        MVP_LittleEndian::PutInt32(rig.waveform.SlotDescriptor(0) + 8, 0);
        EXPECT_EQ(max, rig.waveform.MaxRawValue(0)) << size;
        EXPECT_EQ(min, rig.waveform.MinRawValue(0)) << size;
    }
}

TEST(IS_Waveform, ScansOfTenSamplesAStepAgreeWithAPlainScan)
{
    srand(7);
    for (const int32_t samples : {10, 40, 37, 1}) {
        WaveformRig rig(2, 2, samples);
        int16_t low = std::numeric_limits<int16_t>::max();
        int16_t high = std::numeric_limits<int16_t>::min();
        for (int32_t k = 0; k < 2; ++k) {
            for (int32_t i = 0; i < samples; ++i) {
                const auto value = static_cast<int16_t>(rand() % 65536 - 32768);
                rig.Set<int16_t>(k, 0, i, value);
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        EXPECT_EQ(high, rig.waveform.MaxRawValue(0)) << samples;
        EXPECT_EQ(low, rig.waveform.MinRawValue(0)) << samples;
    }
}

TEST(IS_Waveform, AnEnvelopeGivesEachIntervalsMinimumAndMaximum)
{
    WaveformRig rig(2, 1, 10);
    const int16_t values[] = {5, -3, 8, 2, 2, 9, -7, 0, 1, 4};
    for (int32_t i = 0; i < 10; ++i) {
        rig.Set<int16_t>(0, 0, i, values[i]);
    }
    const int32_t indexes[] = {0, 2, 5, 9, 3};
    int16_t out[8] = {};
    ASSERT_TRUE(rig.waveform.Envelope(0, 0, 10, indexes, 5, reinterpret_cast<uint8_t*>(out)));
    const int16_t expected[] = {
        -3, 8, 2, 9, -7, 9, std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::min()};
    EXPECT_EQ(std::vector<int16_t>(std::begin(expected), std::end(expected)),
              std::vector<int16_t>(out, out + 8));

    const int32_t outside[] = {0, 10};
    EXPECT_FALSE(rig.waveform.Envelope(0, 0, 10, outside, 2, reinterpret_cast<uint8_t*>(out)));
    const int32_t negative[] = {-1, 3};
    EXPECT_FALSE(rig.waveform.Envelope(0, 0, 10, negative, 2, reinterpret_cast<uint8_t*>(out)));
    std::vector<int32_t> many(10001, 0);
    std::vector<int16_t> wide(20002);
    EXPECT_FALSE(
        rig.waveform.Envelope(0, 0, 10, many.data(), 10001, reinterpret_cast<uint8_t*>(wide.data())));
    EXPECT_TRUE(rig.waveform.Envelope(0, 0, 10, many.data(), 10000, reinterpret_cast<uint8_t*>(wide.data())));
    // More samples than the slot holds, or a segment it lacks, are refused.
    EXPECT_FALSE(rig.waveform.Envelope(0, 0, 11, indexes, 2, reinterpret_cast<uint8_t*>(out)));
    EXPECT_FALSE(rig.waveform.Envelope(1, 0, 10, indexes, 2, reinterpret_cast<uint8_t*>(out)));
}

// As many segments as the deepest sequence memory takes, each read in
// turn as a client reads a whole sequence: the check of the slot's layout
// must not walk every segment again for each one.
TEST(IS_Waveform, EverySegmentOfTheLongestSequenceReadsInTurn)
{
    constexpr int32_t segments = 1000000;
    WaveformRig rig(1, segments, 2, 8, 1);
    const auto low = [](int32_t segment) { return static_cast<int8_t>(-(segment % 101)); };
    const auto high = [](int32_t segment) { return static_cast<int8_t>(segment % 97); };
    for (int32_t segment = 0; segment < segments; ++segment) {
        rig.Set<int8_t>(segment, 0, 0, high(segment));
        rig.Set<int8_t>(segment, 0, 1, low(segment));
    }
    const int32_t whole[] = {0, 1};
    int32_t wrong = 0;
    for (int32_t segment = 0; segment < segments; ++segment) {
        std::array<int8_t, 2> copied{};
        std::array<int8_t, 2> envelope{};
        const bool read =
            rig.waveform.CopySamples(segment, 0, 0, 1, reinterpret_cast<uint8_t*>(copied.data())) &&
            rig.waveform.Envelope(segment, 0, 2, whole, 2, reinterpret_cast<uint8_t*>(envelope.data()));
        if (!read || copied != std::array<int8_t, 2>{high(segment), low(segment)} ||
            envelope != std::array<int8_t, 2>{low(segment), high(segment)}) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A slot reads only the segments its last layout placed within it, as many
// as its descriptor says: a layout of fewer or longer segments, or the
// tables grown for another slot, leave the rest unread.
TEST(IS_Waveform, ASlotReadsOnlyTheSegmentsItsLayoutPlaced)
{
    WaveformRig rig(1, 4, 10, 8, 2);
    const auto reads = [&rig](int32_t slot, int32_t segment) {
        std::array<uint8_t, 10> out{};
        return rig.waveform.CopySamples(segment, slot, 0, 9, out.data());
    };
    const auto describe = [&rig](int32_t slot, int32_t segments, int32_t samples) {
        MVP_LittleEndian::PutInt32(rig.waveform.SlotDescriptor(slot) + 8, segments);
        MVP_LittleEndian::PutInt32(rig.waveform.SlotDescriptor(slot) + 12, samples);
    };
    EXPECT_TRUE(reads(0, 3));
    describe(0, 5, 10);
    EXPECT_FALSE(reads(0, 0)) << "more segments than the slot holds";
    // Two segments of 20 samples fill the slot's data: the last two of four
    // segments of 10 are no longer placed.
    ASSERT_TRUE(rig.waveform.Allocate(20, 1, 2, 16, 0));
    describe(0, 4, 10);
    EXPECT_FALSE(reads(0, 0)) << "segments the new layout left out";
    describe(0, 2, 10);
    EXPECT_TRUE(reads(0, 1));
    // Eight segments of one sample, without headers, grow the tables: the
    // other slot's layout is gone until it is laid out again.
    ASSERT_TRUE(rig.waveform.Allocate(1, 1, 8, 0, 1));
    EXPECT_FALSE(reads(0, 0)) << "a slot whose layout the grown tables dropped";
    EXPECT_TRUE(reads(1, 3));
    ASSERT_TRUE(rig.waveform.Allocate(20, 1, 2, 16, 0));
    EXPECT_TRUE(reads(0, 1));
}

TEST(IS_Waveform, EmptyIntervalsOfRealsGiveTheLargestFiniteValues)
{
    WaveformRig rig(8, 1, 4);
    const int32_t indexes[] = {3, 1};
    double out[2] = {};
    ASSERT_TRUE(rig.waveform.Envelope(0, 0, 4, indexes, 2, reinterpret_cast<uint8_t*>(out)));
    EXPECT_EQ(std::numeric_limits<double>::max(), out[0]);
    EXPECT_EQ(-std::numeric_limits<double>::max(), out[1]);
}

// Persistence parts: first-column time, column step, first-row value, row
// step, mode, columns, rows.
std::array<uint8_t, 48> PersistencePart(double firstTime, double timeStep, double firstValue,
                                        double valueStep, int32_t mode, int32_t columns, int32_t rows)
{
    std::array<uint8_t, 48> part = {};
    MVP_LittleEndian::PutDouble(part.data(), firstTime);
    MVP_LittleEndian::PutDouble(part.data() + 8, timeStep);
    MVP_LittleEndian::PutDouble(part.data() + 16, firstValue);
    MVP_LittleEndian::PutDouble(part.data() + 24, valueStep);
    MVP_LittleEndian::PutInt32(part.data() + 32, mode);
    MVP_LittleEndian::PutInt32(part.data() + 40, columns);
    MVP_LittleEndian::PutInt32(part.data() + 44, rows);
    return part;
}

// The counts of all cells of the matrix.
int64_t CountedSamples(const IS_Waveform& waveform)
{
    int64_t counted = 0;
    for (int64_t cell = 0; cell < waveform.MatrixLength(); ++cell) {
        counted += waveform.Matrix()[cell];
    }
    return counted;
}

TEST(IS_Waveform, APerSegmentMatrixHasAPlanePerSegment)
{
    WaveformRig rig(2, 4, 10);
    const auto part = PersistencePart(0.0, 1e-9, 100.0, -1.0, 1, 100, 64);
    EXPECT_TRUE(rig.waveform.SetPersistenceParameters(part.data()));
    rig.waveform.ResetPersistence(false);
    EXPECT_EQ(25600, rig.waveform.MatrixLength());
    // The same parameters again need no reset.
    EXPECT_FALSE(rig.waveform.SetPersistenceParameters(part.data()));
    const auto whole = PersistencePart(0.0, 1e-9, 100.0, -1.0, 0, 100, 64);
    EXPECT_TRUE(rig.waveform.SetPersistenceParameters(whole.data()));
    rig.waveform.ResetPersistence(false);
    EXPECT_EQ(6400, rig.waveform.MatrixLength());
}

TEST(IS_Waveform, SamplesFallIntoTheirCellsWhichStopAt255)
{
    WaveformRig rig(2, 2, 10);
    // Sample i of segment k: value 90 - i at time i s.
    rig.SetReal(0, 24, 1.0);
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < 10; ++i) {
            rig.Set<int16_t>(k, 0, i, static_cast<int16_t>(90 - i));
        }
    }
    // Sample 0 of segment 1 holds the first-row value: not counted.
    rig.Set<int16_t>(1, 0, 0, 100);
    const auto part = PersistencePart(0.0, 1.0, 100.0, -1.0, 1, 10, 64);
    rig.waveform.SetPersistenceParameters(part.data());
    rig.waveform.ResetPersistence(false);
    rig.waveform.AccumulatePersistence(0);
    const uint8_t* matrix = rig.waveform.Matrix();
    EXPECT_EQ(19, CountedSamples(rig.waveform));
    // Column i, row 10 + i (value 90 - i lies 10 + i rows below 100).
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(1, matrix[i * 64 + 10 + i]) << i;
    }
    EXPECT_EQ(0, matrix[640 + 10]);
    EXPECT_EQ(1, matrix[640 + 64 + 11]);
    for (int run = 0; run < 300; ++run) {
        rig.waveform.AccumulatePersistence(0);
    }
    EXPECT_EQ(255, rig.waveform.Matrix()[10]);
}

// The samples after the matrix's last column are outside it: in a plane
// per segment as in one plane for all, none counts in any cell.
TEST(IS_Waveform, SamplesPastTheLastColumnCountNowhere)
{
    // Sample i of segment k: value 90 - 40k - i at time i s; a row per unit
    // below 100.
    WaveformRig rig(2, 2, 10);
    rig.SetReal(0, 24, 1.0);
    for (int32_t k = 0; k < 2; ++k) {
        for (int32_t i = 0; i < 10; ++i) {
            rig.Set<int16_t>(k, 0, i, static_cast<int16_t>(90 - 40 * k - i));
        }
    }
    constexpr int32_t columns = 5;
    constexpr int32_t rows = 64;
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const auto part = PersistencePart(0.0, 1.0, 100.0, -1.0, mode, columns, rows);
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        rig.waveform.AccumulatePersistence(0);
        const uint8_t* matrix = rig.waveform.Matrix();
        // Samples 0 to 4 of both segments.
        EXPECT_EQ(10, CountedSamples(rig.waveform));
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t plane = mode == 1 ? k * columns * rows : 0;
            for (int32_t i = 0; i < columns; ++i) {
                EXPECT_EQ(1, matrix[plane + i * rows + 10 + 40 * k + i]) << k << ", " << i;
            }
        }
    }
}

// A value just above the matrix's bottom edge lies in the last row of its
// own column, also when the division rounds it onto the row past the last.
TEST(IS_Waveform, AValueJustInsideTheBottomEdgeCountsInTheLastRow)
{
    constexpr double firstValue = 0.9115343500130386;
    constexpr double valueStep = -0.10312493095193818;
    constexpr int32_t rows = 163;
    const double value = std::nextafter(firstValue + valueStep * rows, firstValue);
    WaveformRig rig(8, 1, 1);
    rig.SetReal(0, 24, 1.0);
    rig.SetReal(0, 64, 1.0);
    std::memcpy(rig.waveform.Data(0, 0), &value, sizeof value);
    const auto part = PersistencePart(0.0, 1.0, firstValue, valueStep, 0, 4, rows);
    rig.waveform.SetPersistenceParameters(part.data());
    rig.waveform.ResetPersistence(false);
    rig.waveform.AccumulatePersistence(0);
    EXPECT_EQ(1, CountedSamples(rig.waveform));
    EXPECT_EQ(1, rig.waveform.Matrix()[rows - 1]);
}

// Rows may run upwards from the first row's value, with a positive step, as
// columns may run backwards in time: the matrix is then the one of the rows
// running downwards from the top edge, upside down, under a gain of either
// sign.
TEST(IS_Waveform, RowsRunningUpwardsHoldTheRowsRunningDownwardsUpsideDown)
{
    struct Case
    {
        double gain;
        double offset;
    };
    constexpr int32_t rows = 40;
    constexpr int32_t columns = 3;
    constexpr int32_t samples = 60;
    // Sample i is raw code i - 20, at time i s: gain 0.5 and offset 0.25 put
    // the values on the middles of rows half a unit high, the first 40 of
    // them between -10 and 10; the gain -0.5 with the offset -0.25 puts them
    // upside down.
    for (const Case& c : {Case{0.5, 0.25}, Case{-0.5, -0.25}}) {
        WaveformRig rig(2, 1, samples);
        rig.SetReal(0, 24, 1.0);
        rig.SetReal(0, 64, c.gain);
        rig.SetReal(0, 72, c.offset);
        for (int32_t i = 0; i < samples; ++i) {
            rig.Set<int16_t>(0, 0, i, static_cast<int16_t>(i - 20));
        }
        const auto accumulate = [&rig](double firstValue, double valueStep) {
            const auto part = PersistencePart(0.0, 20.0, firstValue, valueStep, 0, columns, rows);
            rig.waveform.SetPersistenceParameters(part.data());
            rig.waveform.ResetPersistence(false);
            rig.waveform.AccumulatePersistence(0);
            return rig.waveform.MatrixLength();
        };
        const int64_t length = accumulate(10.0, -0.5);
        const std::vector<uint8_t> downwards(rig.waveform.Matrix(), rig.waveform.Matrix() + length);
        ASSERT_EQ(40, CountedSamples(rig.waveform)) << c.gain;
        accumulate(-10.0, 0.5);
        ASSERT_EQ(length, rig.waveform.MatrixLength());
        EXPECT_EQ(40, CountedSamples(rig.waveform)) << c.gain;
        for (int32_t column = 0; column < columns; ++column) {
            for (int32_t row = 0; row < rows; ++row) {
                EXPECT_EQ(downwards[static_cast<size_t>(column * rows + rows - 1 - row)],
                          rig.waveform.Matrix()[column * rows + row])
                    << c.gain << " column " << column << " row " << row;
            }
        }
    }
}

// A sample less than a column step before the first column lies outside
// the matrix, in either direction of the columns: it is not counted in the
// first column beside that column's own sample. Sample i lies at i s plus
// the segment's horizontal position, columns are 1 s wide.
TEST(IS_Waveform, ASampleBeforeTheFirstColumnCountsNowhere)
{
    struct Case
    {
        double position;
        double firstTime;
        double timeStep;
        std::array<int, 10> perColumn;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {0.5, 0.0, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // Sample 0 at -0.5 s, -0.25 s or -0.999 s, samples 1 to 9 in
        // columns 0 to 8.
        {-0.5, 0.0, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {-0.25, 0.0, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {-0.999, 0.0, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {-1.0, 0.0, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        // A first column before the trace's start.
        {0.0, -0.5, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {-1.0, -0.5, 1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        // Columns running backwards from 9 s: sample 9 at 9.5 s lies after
        // the first column, samples 8 to 0 in columns 0 to 8.
        {0.5, 9.0, -1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {0.0, 9.0, -1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {-0.5, 9.0, -1.0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    constexpr int32_t rows = 64;
    for (const Case& c : cases) {
        WaveformRig rig(2, 1, 10);
        rig.SetReal(0, 24, 1.0);
        for (int32_t i = 0; i < 10; ++i) {
            rig.Set<int16_t>(0, 0, i, 90);
        }
        MVP_LittleEndian::PutDouble(rig.waveform.SegmentHeader(0, 0), c.position);
        const auto part = PersistencePart(c.firstTime, c.timeStep, 100.0, -1.0, 0, 10, rows);
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        rig.waveform.AccumulatePersistence(0);
        std::array<int, 10> counted{};
        for (int32_t column = 0; column < 10; ++column) {
            counted[static_cast<size_t>(column)] = rig.waveform.Matrix()[column * rows + 10];
        }
        int expected = 0;
        for (const int n : c.perColumn) {
            expected += n;
        }
        EXPECT_EQ(c.perColumn, counted) << c.position << " " << c.firstTime << " " << c.timeStep;
        EXPECT_EQ(expected, CountedSamples(rig.waveform))
            << c.position << " " << c.firstTime << " " << c.timeStep;
    }
}

// A trace whose time offsets or delay put it far from time 0, with
// columns starting as far, counts its samples in the columns of their
// fine times: at 1 ps after 1e6 s every sample has its own column of 1 ps.
TEST(IS_Waveform, SamplesFarFromTimeZeroKeepTheirColumns)
{
    struct Case
    {
        size_t at; // delay 32, time offsets 40, 48 and 56
        double time;
        double firstTime;
    };
    const Case cases[] = {{40, 1e6, 1e6}, {32, 1e6, 1e6}, {48, -1e6, -1e6}, {56, 1e3, 1e3}};
    constexpr int32_t rows = 64;
    for (const Case& c : cases) {
        WaveformRig rig(2, 1, 10);
        rig.SetReal(0, 24, 1e12);
        rig.SetReal(0, c.at, c.time);
        for (int32_t i = 0; i < 10; ++i) {
            rig.Set<int16_t>(0, 0, i, 90);
        }
        const auto part = PersistencePart(c.firstTime, 1e-12, 100.0, -1.0, 0, 10, rows);
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        rig.waveform.AccumulatePersistence(0);
        for (int32_t column = 0; column < 10; ++column) {
            EXPECT_EQ(1, int{rig.waveform.Matrix()[column * rows + 10]})
                << c.at << " " << c.time << " column " << column;
        }
    }
}

// A sample whose time is a whole number of column steps after the first
// column starts that column, as the values typed for the frequency and the
// step give it: with k samples per column every column holds k of them,
// never k + 1 next to k - 1. The same holds for a value a whole number of
// row steps below the first row.
TEST(IS_Waveform, ASampleOnTheEdgeOfAColumnOrRowCountsInTheColumnOrRowItStarts)
{
    struct ColumnCase
    {
        const char* frequency;
        const char* step;
        int32_t perColumn;
    };
    constexpr int32_t columns = 20;
    for (const ColumnCase& c : {ColumnCase{"1e9", "1e-8", 10}, ColumnCase{"2.5e9", "4e-9", 10},
                                ColumnCase{"1e8", "5e-8", 5}, ColumnCase{"4e9", "1e-9", 4}}) {
        const int32_t samples = columns * c.perColumn;
        WaveformRig rig(2, 1, samples);
        rig.SetReal(0, 24, std::stod(c.frequency));
        for (int32_t i = 0; i < samples; ++i) {
            rig.Set<int16_t>(0, 0, i, 90);
        }
        const auto part = PersistencePart(0.0, std::stod(c.step), 100.0, -1.0, 0, columns, 64);
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        rig.waveform.AccumulatePersistence(0);
        for (int32_t column = 0; column < columns; ++column) {
            EXPECT_EQ(c.perColumn, int{rig.waveform.Matrix()[column * 64 + 10]})
                << c.frequency << " " << c.step << " column " << column;
        }
    }

    // Raw code r at a gain g lies (100 - r) rows below a first row of 100 g.
    struct RowCase
    {
        const char* gain;
        const char* firstValue;
        const char* step;
    };
    constexpr int32_t rows = 200;
    for (const RowCase& c :
         {RowCase{"0.001", "0.1", "-0.001"}, RowCase{"0.01", "1", "-0.01"}, RowCase{"0.1", "10", "-0.1"}}) {
        WaveformRig rig(2, 1, rows);
        rig.SetReal(0, 24, 1.0);
        rig.SetReal(0, 64, std::stod(c.gain));
        for (int32_t i = 0; i < rows; ++i) {
            rig.Set<int16_t>(0, 0, i, static_cast<int16_t>(99 - i));
        }
        const auto part =
            PersistencePart(0.0, 1.0, std::stod(c.firstValue), std::stod(c.step), 0, rows, rows + 1);
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        rig.waveform.AccumulatePersistence(0);
        for (int32_t i = 0; i < rows; ++i) {
            EXPECT_EQ(1, int{rig.waveform.Matrix()[i * (rows + 1) + 1 + i]}) << c.gain << " raw " << 99 - i;
        }
    }
}

TEST(IS_Waveform, StepsAndPositionsThatAreNoNumbersCountNothing)
{
    struct Case
    {
        double timeStep;
        double valueStep;
        double position;
    };
    const Case cases[] = {{0.0, -1.0, 0.0},
                          {1e-9, 0.0, 0.0},
                          {std::nan(""), -1.0, 0.0},
                          {1e-9, -std::numeric_limits<double>::infinity(), 0.0},
                          {1e-9, -1.0, std::nan("")},
                          {1e-9, -1.0, std::numeric_limits<double>::infinity()},
                          // Columns far beyond the matrix.
                          {1e-300, -1.0, 1e10},
                          {1e-9, -1.0, -1e-6}};
    for (const Case& c : cases) {
        WaveformRig rig(2, 1, 10);
        MVP_LittleEndian::PutDouble(rig.waveform.SegmentHeader(0, 0), c.position);
        const auto part = PersistencePart(0.0, c.timeStep, 100.0, c.valueStep, 0, 10, 64);
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        rig.waveform.AccumulatePersistence(0);
        int64_t counted = 0;
        for (int64_t cell = 0; cell < rig.waveform.MatrixLength(); ++cell) {
            counted += rig.waveform.Matrix()[cell];
        }
        EXPECT_EQ(0, counted) << c.timeStep << " " << c.valueStep << " " << c.position;
    }
}

TEST(IS_Waveform, AMatrixTooLargeOrEmptyHasOneCell)
{
    WaveformRig rig(2, 1024, 1);
    for (const auto& part :
         {PersistencePart(0, 1, 0, -1, 1, 2000000000, 2000000000), PersistencePart(0, 1, 0, -1, 0, -5, 64),
          PersistencePart(0, 1, 0, -1, 0, 0, 0)}) {
        rig.waveform.SetPersistenceParameters(part.data());
        rig.waveform.ResetPersistence(false);
        EXPECT_EQ(1, rig.waveform.MatrixLength());
        rig.waveform.AccumulatePersistence(0);
    }
}

TEST(IS_Waveform, StoppingForgetsTheParametersAndAResetCanBeAsked)
{
    WaveformRig rig(2, 1, 10);
    const auto part = PersistencePart(0.0, 1e-9, 100.0, -1.0, 0, 10, 64);
    rig.waveform.SetPersistenceParameters(part.data());
    rig.waveform.ResetPersistence(false);
    EXPECT_FALSE(rig.waveform.SetPersistenceParameters(part.data()));
    rig.waveform.RequestPersistenceReset();
    EXPECT_TRUE(rig.waveform.SetPersistenceParameters(part.data()));
    rig.waveform.ResetPersistence(false);
    rig.waveform.StopPersistence();
    EXPECT_FALSE(rig.waveform.IsPersistenceOn());
    EXPECT_TRUE(rig.waveform.SetPersistenceParameters(part.data()));
}

TEST(IS_Waveform, TheDescriptorTakesTheProducersValuesAndTheRecordsReals)
{
    WaveformRig rig(2, 3, 10);
    rig.waveform.SetSamplesPerSegment(10);
    rig.waveform.SetSamplingInterval(0.5e-9);
    rig.waveform.SetGain(2.5);
    rig.waveform.SetOffset(0.25);
    rig.waveform.SetTime(QDateTime(QDate(2026, 12, 17), QTime(17, 5, 6, 789)));
    std::array<uint8_t, 64> record = {};
    for (size_t k = 1; k < 8; ++k) {
        MVP_LittleEndian::PutDouble(record.data() + 8 * k, static_cast<double>(k));
    }
    rig.waveform.FillDescriptor(1, 42, 3, record.data());
    MVP_TraceDataReply::TraceMetaData::Image image;
    ASSERT_TRUE(rig.waveform.CopySegmentDescriptor(image.data(), 1));
    const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(image);
    EXPECT_EQ(1, meta.filled);
    EXPECT_EQ(42, meta.acquisitionNumber);
    EXPECT_EQ(3, meta.nbrSegments);
    EXPECT_EQ(10, meta.nbrSamples);
    EXPECT_DOUBLE_EQ(2e9, meta.samplingFrequency);
    EXPECT_EQ(2.5, meta.gain);
    EXPECT_EQ(-0.25, meta.offset);
    EXPECT_EQ(5.0, meta.timeOffset);
    EXPECT_EQ(6.0, meta.time2ndOffset);
    EXPECT_EQ(7.0, meta.time3rdOffset);
    EXPECT_EQ(2.0, meta.attenuation);
    EXPECT_EQ(3.0, meta.scaleFactor);
    EXPECT_EQ(4.0, meta.scale2ndFactor);
    EXPECT_EQ(1.0, meta.scaleOffset);
    EXPECT_EQ(2026, meta.year);
    EXPECT_EQ(789, meta.millisecond);
    EXPECT_EQ(0, meta.reserved);

    // A trace group with the same seven values has nothing new.
    std::array<uint8_t, 56> group = {};
    MVP_LittleEndian::PutDouble(group.data(), meta.samplingFrequency);
    MVP_LittleEndian::PutDouble(group.data() + 8, meta.delay);
    MVP_LittleEndian::PutDouble(group.data() + 16, 5.0);
    MVP_LittleEndian::PutDouble(group.data() + 24, 6.0);
    MVP_LittleEndian::PutDouble(group.data() + 32, 7.0);
    MVP_LittleEndian::PutInt32(group.data() + 40, 3);
    MVP_LittleEndian::PutInt32(group.data() + 44, 10);
    EXPECT_FALSE(rig.waveform.MetadataChanged(group.data(), 1));
    MVP_LittleEndian::PutInt32(group.data() + 44, 11);
    EXPECT_TRUE(rig.waveform.MetadataChanged(group.data(), 1));
}

namespace {

// The matrix as the accumulation's rule gives it, written plainly.
template <typename Sample = int16_t>
std::vector<uint8_t> ReferenceMatrix(const IS_Waveform& waveform, int32_t slot, int32_t segments,
                                     int32_t samples, double firstTime, double timeStep, double firstValue,
                                     double valueStep, bool perSegment, int64_t columns, int64_t rows,
                                     int64_t length)
{
    std::vector<uint8_t> matrix(static_cast<size_t>(length));
    MVP_TraceDataReply::TraceMetaData::Image image;
    waveform.CopySegmentDescriptor(image.data(), slot);
    const auto meta = MVP_TraceDataReply::TraceMetaData::FromImage(image);
    const double factor = meta.attenuation * meta.scaleFactor * meta.scale2ndFactor;
    const double lastValue = firstValue + valueStep * static_cast<double>(rows);
    for (int32_t k = 0; k < segments; ++k) {
        const double position = MVP_LittleEndian::Double(waveform.SegmentHeader(k, slot));
        for (int32_t i = 0; i < samples; ++i) {
            Sample raw = 0;
            std::memcpy(&raw, waveform.Data(k, slot) + sizeof(Sample) * i, sizeof(Sample));
            const double value = raw * (meta.gain * factor) + (meta.offset * factor + meta.scaleOffset);
            if (!(value < firstValue && value > lastValue)) {
                continue;
            }
            const double time = i / meta.samplingFrequency + position +
                                (meta.timeOffset + meta.time2ndOffset + meta.time3rdOffset + meta.delay);
            const double column = std::trunc((time - firstTime) / timeStep);
            const double row = std::min(std::trunc((value - firstValue) / valueStep), rows - 1.0);
            if (column < 0 || column >= static_cast<double>(columns) || row < 0) {
                continue;
            }
            const int64_t cell = static_cast<int64_t>(column) * rows + static_cast<int64_t>(row) +
                                 (perSegment ? k * columns * rows : 0);
            if (cell < length && matrix[static_cast<size_t>(cell)] != 255) {
                ++matrix[static_cast<size_t>(cell)];
            }
        }
    }
    return matrix;
}

// A fresh matrix of the part holding slot 0 once; its length.
int64_t AccumulatedOnce(IS_Waveform& waveform, const std::array<uint8_t, 48>& part)
{
    waveform.SetPersistenceParameters(part.data());
    waveform.ResetPersistence(false);
    waveform.AccumulatePersistence(0);
    return waveform.MatrixLength();
}

} // namespace

// Columns rising and falling, wider than a sample and narrower.
TEST(IS_Waveform, TheAccumulationAgreesWithThePlainRuleOnRandomCases)
{
    std::mt19937 random(53u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        const int32_t segments = 1 + static_cast<int32_t>(random() % 4);
        const int32_t samples = 50 + static_cast<int32_t>(random() % (round % 2 == 0 ? 200 : 3000));
        WaveformRig rig(2, segments, samples);
        for (int32_t k = 0; k < segments; ++k) {
            MVP_LittleEndian::PutDouble(rig.waveform.SegmentHeader(k, 0), unit(random) * 1e-8);
            for (int32_t i = 0; i < samples; ++i) {
                rig.Set<int16_t>(k, 0, i, static_cast<int16_t>(random() % 65536 - 32768));
            }
        }
        rig.SetReal(0, 64, 1.0 / 32768.0 * (0.5 + unit(random)));
        rig.SetReal(0, 72, unit(random) - 0.5);
        rig.SetReal(0, 32, unit(random) * 1e-8);
        const bool perSegment = random() % 2 == 0;
        const bool narrow = round % 3 == 0;
        const int32_t columns = narrow ? samples + 1 + static_cast<int32_t>(random() % samples)
                                       : 10 + static_cast<int32_t>(random() % 100);
        const int32_t rows = 10 + static_cast<int32_t>(random() % 100);
        const double span = samples * 1e-9 + 3e-8;
        const bool falling = round % 4 == 1;
        const double timeStep = (falling ? -span : span) / columns;
        const double firstTime = falling ? span : 0.0;
        const double valueStep = -2.0 / rows;
        const auto part =
            PersistencePart(firstTime, timeStep, 1.0, valueStep, perSegment ? 1 : 0, columns, rows);
        const int64_t length = AccumulatedOnce(rig.waveform, part);
        const std::vector<uint8_t> expected =
            ReferenceMatrix(rig.waveform, 0, segments, samples, firstTime, timeStep, 1.0, valueStep,
                            perSegment, columns, rows, length);
        ASSERT_EQ(expected, std::vector<uint8_t>(rig.waveform.Matrix(), rig.waveform.Matrix() + length))
            << round;
    }
}

namespace {

// Samples of the type over its whole range, its two ends among them.
template <typename Sample> Sample RandomSample(std::mt19937& random)
{
    using Limits = std::numeric_limits<Sample>;
    const Sample lowest = std::is_floating_point_v<Sample> ? -Limits::max() : Limits::min();
    switch (random() % 6) {
    case 0:
        return Limits::max();
    case 1:
        return lowest;
    default:
        if constexpr (std::is_floating_point_v<Sample>) {
            return std::uniform_real_distribution<double>(-1e3, 1e3)(random);
        } else {
            return static_cast<Sample>(
                std::uniform_int_distribution<int64_t>(Limits::min(), Limits::max())(random));
        }
    }
}

template <typename Sample>
void FillRandomly(WaveformRig& rig, int32_t segments, int32_t samples, std::mt19937& random)
{
    for (int32_t k = 0; k < segments; ++k) {
        for (int32_t i = 0; i < samples; ++i) {
            rig.Set<Sample>(k, 0, i, RandomSample<Sample>(random));
        }
    }
}

// Boundaries anywhere in the segment, repeated, falling and on its ends:
// each interval against a scan of its samples, both ends included.
template <typename Sample> void ExpectEnvelopesOfAPlainScan(std::mt19937& random)
{
    const int32_t segments = 1 + static_cast<int32_t>(random() % 3);
    const int32_t samples = 1 + static_cast<int32_t>(random() % 40);
    WaveformRig rig(sizeof(Sample), segments, samples);
    FillRandomly<Sample>(rig, segments, samples, random);
    const auto segment = static_cast<int32_t>(random() % segments);
    std::vector<int32_t> indexes(2 + random() % 10);
    for (int32_t& index : indexes) {
        const uint32_t pick = random() % 4;
        index = pick == 0 ? 0 : (pick == 1 ? samples - 1 : static_cast<int32_t>(random() % samples));
    }
    const auto n = static_cast<int32_t>(indexes.size());
    std::vector<Sample> out(static_cast<size_t>(2 * (n - 1)));
    ASSERT_TRUE(rig.waveform.Envelope(segment, 0, samples, indexes.data(), n,
                                      reinterpret_cast<uint8_t*>(out.data())));
    for (int32_t j = 0; j + 1 < n; ++j) {
        using Limits = std::numeric_limits<Sample>;
        Sample low = Limits::max();
        Sample high = std::is_floating_point_v<Sample> ? -Limits::max() : Limits::min();
        for (int32_t i = indexes[j]; i <= indexes[j + 1]; ++i) {
            Sample sample = 0;
            std::memcpy(&sample, rig.waveform.Data(segment, 0) + sizeof(Sample) * i, sizeof(Sample));
            low = std::min(low, sample);
            high = std::max(high, sample);
        }
        ASSERT_EQ(low, out[2 * j]) << "interval " << indexes[j] << ".." << indexes[j + 1];
        ASSERT_EQ(high, out[2 * j + 1]) << "interval " << indexes[j] << ".." << indexes[j + 1];
    }
}

// One or two bytes look their rows up in a table, wider samples work each
// one out: every type, both layouts of the matrix, grids that cut the
// record anywhere.
template <typename Sample> void ExpectTheAccumulationOfThePlainRule(std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int32_t segments = 1 + static_cast<int32_t>(random() % 4);
    const int32_t samples = 1 + static_cast<int32_t>(random() % 100);
    WaveformRig rig(sizeof(Sample), segments, samples);
    FillRandomly<Sample>(rig, segments, samples, random);
    for (int32_t k = 0; k < segments; ++k) {
        MVP_LittleEndian::PutDouble(rig.waveform.SegmentHeader(k, 0), unit(random) * 1e-8);
    }
    const double fullScale = std::is_floating_point_v<Sample> ? 1e3 : std::numeric_limits<Sample>::max();
    rig.SetReal(0, 64, (0.5 + unit(random)) / fullScale);
    rig.SetReal(0, 72, unit(random) - 0.5);
    rig.SetReal(0, 32, unit(random) * 1e-8);
    const bool perSegment = random() % 2 == 0;
    const int32_t columns = 1 + static_cast<int32_t>(random() % 50);
    const int32_t rows = 1 + static_cast<int32_t>(random() % 50);
    const double timeStep = (samples * 1e-9 + 3e-8) / columns * (0.5 + unit(random));
    const double valueStep = -2.0 / rows;
    const auto part = PersistencePart(0.0, timeStep, 1.0, valueStep, perSegment ? 1 : 0, columns, rows);
    const int64_t length = AccumulatedOnce(rig.waveform, part);
    ASSERT_EQ(int64_t{columns} * rows * (perSegment ? segments : 1), length);
    const std::vector<uint8_t> expected = ReferenceMatrix<Sample>(
        rig.waveform, 0, segments, samples, 0.0, timeStep, 1.0, valueStep, perSegment, columns, rows, length);
    ASSERT_EQ(expected, std::vector<uint8_t>(rig.waveform.Matrix(), rig.waveform.Matrix() + length));
}

// The extremes of all segments and the range status they give, against a
// plain scan and the status rule; reals have no raw extremes.
template <typename Sample> void ExpectExtremesAndStatusOfAPlainScan(std::mt19937& random)
{
    const int32_t segments = 1 + static_cast<int32_t>(random() % 3);
    const int32_t samples =
        static_cast<int32_t>(random() % 2 == 0 ? 10 * (1 + random() % 4) : 1 + random() % 40);
    WaveformRig rig(sizeof(Sample), segments, samples, 10);
    FillRandomly<Sample>(rig, segments, samples, random);
    int64_t high = std::numeric_limits<int64_t>::min();
    int64_t low = std::numeric_limits<int64_t>::max();
    for (int32_t k = 0; k < segments; ++k) {
        for (int32_t i = 0; i < samples; ++i) {
            Sample sample = 0;
            std::memcpy(&sample, rig.waveform.Data(k, 0) + sizeof(Sample) * i, sizeof(Sample));
            high = std::is_floating_point_v<Sample> ? 0 : std::max(high, static_cast<int64_t>(sample));
            low = std::is_floating_point_v<Sample> ? 0 : std::min(low, static_cast<int64_t>(sample));
        }
    }
    const int64_t top = rig.waveform.MaxRawValueOfConverter();
    const int64_t bottom = rig.waveform.MinRawValueOfConverter();
    const int64_t share = high < top ? (high - low) * 100 / (top - bottom) : -1;
    const int64_t status = low > bottom ? share : (share != -1 ? -2 : -3);
    rig.SetAcquisition(0, 1);
    rig.waveform.UpdateRangeStatus(0);
    ASSERT_EQ(high, rig.waveform.MaxRawValue(0));
    ASSERT_EQ(low, rig.waveform.MinRawValue(0));
    ASSERT_EQ(status, rig.waveform.RangeStatus()) << low << ".." << high;
}

// Rounds of random cases, each round one case of every sample type listed.
template <typename... Samples, typename Check> void RandomRounds(uint32_t seed, int rounds, Check check)
{
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        (check(Samples{}, random), ...);
    }
}

} // namespace

TEST(IS_Waveform, EnvelopesOfEverySampleTypeAgreeWithAPlainScan)
{
    RandomRounds<int8_t, int16_t, int32_t, double>(61u, 100, [](auto type, std::mt19937& random) {
        ExpectEnvelopesOfAPlainScan<decltype(type)>(random);
    });
}

TEST(IS_Waveform, EverySampleTypeAccumulatesAsThePlainRuleSays)
{
    RandomRounds<int8_t, int32_t, double>(67u, 20, [](auto type, std::mt19937& random) {
        ExpectTheAccumulationOfThePlainRule<decltype(type)>(random);
    });
}

TEST(IS_Waveform, ExtremesAndRangeStatusOfEverySampleTypeAgreeWithAPlainScan)
{
    RandomRounds<int8_t, int16_t, int32_t, double>(71u, 100, [](auto type, std::mt19937& random) {
        ExpectExtremesAndStatusOfAPlainScan<decltype(type)>(random);
    });
}
