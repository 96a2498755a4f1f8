#include <gtest/gtest.h>

#include "DTmCaliberSine.h"
#include "DTmConversion.h"
#include "DTmParametersTDC.h"
#include "DTmRamp.h"
#include "DTmSimBoardJR596.h"
#include "DTmSimBoardJR598.h"
#include "DTmSimRandom.h"
#include "MvStatusCodes.h"
#include "TestWaitClock.h"
#include "UTlFitSine.h"

#include <cstring>
#include <vector>

namespace {

uint32_t s_conversionState = 1;
int ConversionLcg()
{
    s_conversionState = s_conversionState * 1103515245u + 12345u;
    return static_cast<int>(s_conversionState >> 1);
}

// A buffer whose data start 4 bytes past an 8-byte boundary, as a caller's
// array may: no value of the conversions may be read or written as a double.
class UnalignedBuffer
{
public:
    explicit UnalignedBuffer(const std::vector<uint8_t>& bytes) : m_storage(bytes.size() + 16, 0xEE)
    {
        std::memcpy(Data(), bytes.data(), bytes.size());
    }
    uint8_t* Data() { return m_storage.data() + 4; }
    MvT3DataDescriptor Descriptor(int32_t records)
    {
        MvT3DataDescriptor desc{};
        desc.dataPtr = Data();
        desc.nbrValues = records;
        return desc;
    }
    int32_t Int32(size_t k)
    {
        int32_t value = 0;
        std::memcpy(&value, Data() + 4 * k, 4);
        return value;
    }
    double Real64(size_t k)
    {
        double value = 0;
        std::memcpy(&value, Data() + 8 * k, 8);
        return value;
    }

private:
    std::vector<uint8_t> m_storage;
};

std::vector<uint8_t> WordBytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(4 * words.size());
    for (size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<uint8_t>(words[k / 4] >> (8 * (k % 4)));
    }
    return bytes;
}

// The bytes of a full memory of a simulated board on the repeatable source,
// with one more register written. The source starts again at each call, so
// a board's channels draw the same constants whatever ran before.
template <typename Board> std::vector<uint8_t> SimulatedFullMemory(uint32_t address, uint32_t value)
{
    s_conversionState = 1;
    const DTmSimRandom::Source previous = DTmSimRandom::SetSource(&ConversionLcg);
    const TestWaitClock clock;
    Board board;
    {
        const std::lock_guard lock(board.Mutex());
        board.WriteReg(DTmSimBoardTDC::RegTdcControl, 0x100);
        board.WriteReg(address, value);
    }
    board.WaitForAcqEnd(1);
    DTmSimRandom::SetSource(previous);
    return WordBytes(board.Buffer());
}

struct RawRamp
{
    uint32_t coarse;
    uint8_t a;
    uint8_t b;
};

// An event of 13 ramps; the stops' are given by timing channel 1 to 12.
std::vector<uint8_t> MakeRampEvent(RawRamp common, const std::vector<RawRamp>& stops)
{
    std::vector<uint8_t> bytes(13 * DTmRamp::Size);
    for (size_t k = 0; k < 13; ++k) {
        const RawRamp ramp = k == 0 ? common : stops[k - 1];
        DTmRamp{ramp.coarse, ramp.a, ramp.b, static_cast<uint16_t>(k << 12)}.ToBytes(bytes.data() + 8 * k);
    }
    return bytes;
}

DTmParametersTDC CorrectedParameters()
{
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    for (size_t k = 0; k < parameters.corrections.size(); ++k) {
        parameters.corrections[k] = static_cast<int32_t>(3 * k);
    }
    parameters.corrections[0] = 7;
    return parameters;
}

// The simulation's full memory of ramps converted both ways: each valid
// value is the closed form of its two records, the two outputs agree, and
// the stops lie within 5 ns of their 500 ns mean.
TEST(DTmConversion, RampsOfTheSimulationInBothTypes)
{
    // A higher level of channel 1 clamps some of its samples.
    const std::vector<uint8_t> raw = SimulatedFullMemory<DTmSimBoardJR596>(0x460, 0x80000000 | (3000u << 16));
    const auto records = static_cast<int32_t>(raw.size() / DTmRamp::Size);
    ASSERT_EQ(records, 512 * 13);
    const DTmParametersTDC parameters = CorrectedParameters();

    UnalignedBuffer ints(raw);
    MvT3DataDescriptor intDesc = ints.Descriptor(records);
    EXPECT_EQ(DTmConversion::RampsToInt32(intDesc, parameters).GetCode(), 0);
    EXPECT_EQ(intDesc.nbrValues, 512 * 12);
    EXPECT_EQ(intDesc.valueSize, 4);
    EXPECT_EQ(intDesc.valueType, 1);
    UnalignedBuffer reals(raw);
    MvT3DataDescriptor realDesc = reals.Descriptor(records);
    EXPECT_EQ(DTmConversion::RampsToReal64(realDesc, parameters).GetCode(), 0);
    EXPECT_EQ(realDesc.valueSize, 8);
    EXPECT_EQ(realDesc.valueType, 0);

    int32_t invalid = 0;
    for (size_t e = 0; e < 512; ++e) {
        const DTmRamp common = DTmRamp::FromBytes(raw.data() + e * 104);
        for (size_t j = 1; j <= 12; ++j) {
            const DTmRamp stop = DTmRamp::FromBytes(raw.data() + e * 104 + j * 8);
            const int64_t t0 = 100 * int64_t{common.coarse} - (common.sampleA + common.sampleB) / 2;
            const int64_t tj = 100 * int64_t{stop.coarse} - (stop.sampleA + stop.sampleB) / 2;
            const bool valid = common.sampleA > 0 && common.sampleA < common.sampleB && stop.sampleA > 0 &&
                               stop.sampleA < stop.sampleB && tj > t0;
            const size_t at = e * 12 + 12 - j;
            if (!valid) {
                ++invalid;
                ASSERT_EQ(ints.Int32(at), 0);
                ASSERT_EQ(reals.Real64(at), 1e10);
                continue;
            }
            const int64_t expected = tj - t0 + 3 * static_cast<int64_t>(j) - 7;
            ASSERT_EQ(ints.Int32(at), expected) << e << " " << j;
            ASSERT_DOUBLE_EQ(reals.Real64(at), static_cast<double>(expected) * 5e-11);
            ASSERT_NEAR(reals.Real64(at), 5e-7, 5e-9);
        }
    }
    EXPECT_GT(invalid, 0);
    EXPECT_LT(invalid, 512 * 12);
}

struct RampValidityCase
{
    const char* what;
    RawRamp common;
    RawRamp stop;
    int32_t expected; // in 50 ps units, 0 invalid
};

TEST(DTmConversion, RampValidityAndOrder)
{
    const RampValidityCase cases[] = {
        {"valid", {10, 20, 120}, {110, 30, 130}, 10000 - 10},
        {"common a = b", {10, 70, 70}, {110, 30, 130}, 0},
        {"stop a = 0", {10, 20, 120}, {110, 0, 130}, 0},
        {"stop b = 0", {10, 20, 120}, {110, 30, 0}, 0},
        {"stop a > b", {10, 20, 120}, {110, 130, 30}, 0},
        {"equal times", {10, 20, 120}, {10, 20, 120}, 0},
        {"stop before start", {110, 20, 120}, {10, 20, 120}, 0},
    };
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.corrections.fill(0);
    for (const RampValidityCase& run : cases) {
        SCOPED_TRACE(run.what);
        // Channel 5 carries the case; the others a fixed valid ramp whose
        // value tells its channel.
        std::vector<RawRamp> stops;
        for (uint8_t j = 1; j <= 12; ++j) {
            stops.push_back(j == 5 ? run.stop : RawRamp{20, j, 200});
        }
        const RawRamp common = run.common;
        std::vector<uint8_t> event = MakeRampEvent(common, stops);
        event.resize(event.size() + 14 * 8, 0x55); // one spare record more than a whole event
        UnalignedBuffer buffer(event);
        MvT3DataDescriptor desc = buffer.Descriptor(14);
        EXPECT_EQ(DTmConversion::RampsToInt32(desc, parameters).GetCode(), 0);
        EXPECT_EQ(desc.nbrValues, 12);
        EXPECT_EQ(buffer.Int32(12 - 5), run.expected);
        const int64_t commonTime = 100 * int64_t{common.coarse} - (common.a + common.b) / 2;
        const bool commonValid = common.a > 0 && common.a < common.b;
        for (int32_t j = 1; j <= 12; ++j) {
            if (j != 5) {
                const int64_t expected = commonValid ? 2000 - (j + 200) / 2 - commonTime : 0;
                EXPECT_EQ(buffer.Int32(static_cast<size_t>(12 - j)), expected > 0 ? expected : 0) << j;
            }
        }
    }
}

TEST(DTmConversion, RampEdgesOfTheBuffer)
{
    const DTmParametersTDC parameters = CorrectedParameters();
    std::vector<RawRamp> stops(12, RawRamp{110, 30, 130});
    std::vector<uint8_t> two = MakeRampEvent({10, 20, 120}, stops);
    const std::vector<uint8_t> second =
        MakeRampEvent({0, 20, 120}, std::vector<RawRamp>(12, RawRamp{0xFFFFFFFF, 30, 130}));
    two.insert(two.end(), second.begin(), second.end());
    two.resize(two.size() + 8, 0x55);

    // 27 records give two events; a difference of 2^31 units or more keeps
    // its low 32 bits and warns.
    UnalignedBuffer buffer(two);
    MvT3DataDescriptor desc = buffer.Descriptor(27);
    EXPECT_EQ(DTmConversion::RampsToInt32(desc, parameters).GetCode(), MORVANE_WARN_NUMERIC_OVERFLOW);
    EXPECT_EQ(desc.nbrValues, 24);
    EXPECT_EQ(buffer.Int32(11), 10000 - 10 + 3 - 7);
    const int64_t wide = 100 * int64_t{0xFFFFFFFF} - 80 - (0 - 70) + 36 - 7;
    EXPECT_EQ(buffer.Int32(12), static_cast<int32_t>(static_cast<uint32_t>(wide)));
    UnalignedBuffer reals(two);
    desc = reals.Descriptor(27);
    EXPECT_EQ(DTmConversion::RampsToReal64(desc, parameters).GetCode(), 0);
    EXPECT_DOUBLE_EQ(reals.Real64(12), static_cast<double>(wide) * 5e-11);

    // Fewer than 13 records: no values, the buffer untouched.
    for (const int32_t records : {12, 0, -13}) {
        UnalignedBuffer few(two);
        desc = few.Descriptor(records);
        desc.valueSize = 77;
        EXPECT_EQ(DTmConversion::RampsToReal64(desc, parameters).GetCode(), 0);
        EXPECT_EQ(desc.nbrValues, 0);
        EXPECT_EQ(std::memcmp(few.Data(), two.data(), two.size()), 0);
    }
}

TEST(DTmConversion, FitValidityLimits)
{
    UTlFittedSine good;
    good.valid = true;
    good.rootMeanSquare = 1.0;
    good.iterations = 5;
    good.amplitude = 110;
    good.frequency = 1.41e8;
    EXPECT_TRUE(DTmConversion::IsValid(good));
    struct
    {
        const char* what;
        void (*change)(UTlFittedSine&);
    } const changes[] = {
        {"not converged", [](UTlFittedSine& f) { f.valid = false; }},
        {"error 4", [](UTlFittedSine& f) { f.rootMeanSquare = 4.0; }},
        {"no iteration", [](UTlFittedSine& f) { f.iterations = 0; }},
        {"16 iterations", [](UTlFittedSine& f) { f.iterations = 16; }},
        {"amplitude 64", [](UTlFittedSine& f) { f.amplitude = 64; }},
        {"amplitude 160", [](UTlFittedSine& f) { f.amplitude = 160; }},
        {"125 MHz", [](UTlFittedSine& f) { f.frequency = 125e6; }},
        {"145 MHz", [](UTlFittedSine& f) { f.frequency = 145e6; }},
    };
    for (const auto& change : changes) {
        UTlFittedSine fit = good;
        change.change(fit);
        EXPECT_FALSE(DTmConversion::IsValid(fit)) << change.what;
    }
    UTlFittedSine edge = good;
    edge.iterations = 15;
    edge.rootMeanSquare = 3.999;
    EXPECT_TRUE(DTmConversion::IsValid(edge));
}

// The simulation's sines, fitted with the simulated constants as the
// caliber: the times that come out lie near the stops' 500 ns mean, a
// stop of coarse time 0 is not fitted, and coarse differences wrap.
TEST(DTmConversion, SinesOfTheSimulation)
{
    std::vector<uint8_t> raw = SimulatedFullMemory<DTmSimBoardJR598>(DTmSimBoardTDC::RegTdcControl, 0x100);
    ASSERT_EQ(raw.size(), 64u * 13 * 32);
    const DTmCaliberSine caliber(1.41e8, 110, 127, 0.04 * 1.41e8 / 2e8);
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.corrections.fill(0);
    parameters.corrections[3] = 200; // 1 ns

    // Event 1: stop 4 with coarse time 0; event 2: the common coarse time
    // beyond the stops'.
    std::memset(raw.data() + 13 * 32 + 4 * 32, 0, 4);
    for (size_t j = 1; j <= 12; ++j) {
        std::memset(raw.data() + 2 * 13 * 32 + j * 32, 0, 4);
        raw[2 * 13 * 32 + j * 32] = 1;
    }
    const uint32_t commonCoarse = 2;
    std::memcpy(raw.data() + 2 * 13 * 32, &commonCoarse, 4);

    UnalignedBuffer buffer(raw);
    // 16 events of the 64 keep the fits few.
    MvT3DataDescriptor desc = buffer.Descriptor(16 * 13);
    EXPECT_EQ(DTmConversion::SinesToReal64(desc, parameters, caliber).GetCode(), 0);
    EXPECT_EQ(desc.nbrValues, 16 * 12);
    EXPECT_EQ(desc.valueType, 0);
    EXPECT_EQ(desc.valueSize, 8);
    EXPECT_EQ(buffer.Real64(12 + 12 - 4), 1e10);
    int32_t valid = 0;
    for (size_t e = 0; e < 16; ++e) {
        if (e == 2) {
            continue;
        }
        for (size_t j = 1; j <= 12; ++j) {
            const double value = buffer.Real64(e * 12 + 12 - j);
            if (value != 1e10) {
                ++valid;
                EXPECT_NEAR(value, j == 3 ? 5.01e-7 : 5e-7, 10e-9) << e << " " << j;
            }
        }
    }
    EXPECT_GT(valid, 15 * 12 / 2);
    // Stop coarse 1 after common coarse 2 wraps to 2^32 - 1 periods.
    for (size_t j = 1; j <= 12; ++j) {
        const double value = buffer.Real64(2 * 12 + 12 - j);
        if (value != 1e10) {
            EXPECT_NEAR(value, 4294967295.0 * 5e-9, 1e-6);
        }
    }
}

} // namespace
