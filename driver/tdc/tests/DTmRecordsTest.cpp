#include <gtest/gtest.h>

#include "DTmCaliberSine.h"
#include "DTmCaliberTDC.h"
#include "DTmHit.h"
#include "DTmParametersTDC.h"
#include "DTmRamp.h"
#include "DTmReadoutTDC.h"
#include "DTmSample.h"
#include "DTmSine.h"
#include "UTlFitterSineParam.h"

#include <array>
#include <cstring>
#include <random>

namespace {

TEST(DTmParametersTDC, DefaultIsZeroButTheInternalClock)
{
    const DTmParametersTDC block = DTmParametersTDC::MakeDefault();
    DTmParametersTDC expected{};
    expected.clockReference = 1;
    EXPECT_EQ(std::memcmp(&block, &expected, sizeof block), 0);
    EXPECT_EQ(std::memcmp(&DTmParametersTDC::Default, &expected, sizeof block), 0);
    EXPECT_EQ(sizeof(block.timeoutTicks), 8u);
}

TEST(DTmCaliberTDC, DistancesBetweenCalibers)
{
    const DTmCaliberTDC standard;
    EXPECT_EQ(standard.pairs[12].gain, 2559);
    EXPECT_EQ(standard.pairs[0].offset, 2559);
    EXPECT_EQ(DTmCaliberTDC::GetDistance(standard, standard), 0);
    EXPECT_EQ(DTmCaliberTDC::GetDistance(standard, DTmCaliberTDC(2047, 2047)), 13 * 2 * 512);
    DTmCaliberTDC changed;
    changed.pairs[3].gain = 2559 - 40;
    changed.pairs[7].offset = 2559 + 90;
    changed.pairs[9].gain = 2559 + 10;
    EXPECT_EQ(DTmCaliberTDC::GetMaxDiffGain(standard, changed), 40);
    EXPECT_EQ(DTmCaliberTDC::GetMaxDiffOffset(changed, standard), 90);
    EXPECT_EQ(DTmCaliberTDC::GetDistance(standard, changed), 140);
}

TEST(DTmCaliberSine, FitterParametersOfOneTiming)
{
    DTmCaliberSine caliber(1.41e8, 128, 120, 0.03);
    caliber.records[4].discriminant = -1.5;
    UTlFitterSineParam param;
    caliber.GetFitterParam(4, &param);
    EXPECT_EQ(param.samplingFrequency, 2e8);
    EXPECT_EQ(param.signalFrequency, 1.41e8);
    EXPECT_EQ(param.amplitude, 128);
    EXPECT_EQ(param.offset, 120);
    EXPECT_EQ(param.damping, 0.03);
    EXPECT_EQ(param.phaseThreshold, -1.5);
    caliber.GetFitterParam(4, nullptr);
    UTlFitterSineParam untouched;
    caliber.GetFitterParam(13, &untouched);
    EXPECT_EQ(untouched.signalFrequency, 0.0);

    DTmCaliberSine same(1.41e8, 128, 120, 0.03);
    EXPECT_FALSE(caliber == same);
    same.records[4].discriminant = -1.5;
    EXPECT_TRUE(caliber == same);
}

// The raw records round-trip through their little-endian bytes, and the
// field accessors agree with the bytes on random records.
TEST(DTmRawRecords, RoundTripThroughLittleEndianBytes)
{
    std::mt19937 random(47);
    for (int round = 0; round < 200; ++round) {
        std::array<uint8_t, DTmSine::Size> bytes{};
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random());
        }
        const DTmRamp ramp = DTmRamp::FromBytes(bytes.data());
        EXPECT_EQ(ramp.coarse,
                  bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
        EXPECT_EQ(ramp.GetChannel(), static_cast<uint32_t>(bytes[7] >> 4));
        EXPECT_EQ(ramp.GetFlags(), (bytes[6] | bytes[7] << 8) & 0xFFF);
        std::array<uint8_t, DTmRamp::Size> back{};
        ramp.ToBytes(back.data());
        EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));

        const DTmSine sine = DTmSine::FromBytes(bytes.data());
        EXPECT_EQ(sine.coarse, ramp.coarse);
        EXPECT_EQ(sine.samples[27], bytes[31]);
        std::array<uint8_t, DTmSine::Size> sineBack{};
        sine.ToBytes(sineBack.data());
        EXPECT_EQ(sineBack, bytes);

        const DTmSample sample = DTmSample::FromBytes(bytes.data());
        EXPECT_EQ(sample.GetSampleA(), bytes[0]);
        EXPECT_EQ(sample.GetSampleB(), bytes[1]);
        EXPECT_EQ(sample.GetCoarse(), (bytes[2] | bytes[3] << 8) & 0xFFFu);
        EXPECT_EQ(sample.GetChannel(), static_cast<uint32_t>(bytes[3] >> 4));
        EXPECT_EQ(
            DTmSample::Make(sample.GetSampleA(), sample.GetSampleB(), sample.GetCoarse(), sample.GetChannel())
                .word,
            sample.word);
    }
    const DTmHit hit = DTmHit::Make(0x1234567, 5);
    EXPECT_EQ(hit.word, 0x51234567u);
    EXPECT_EQ(hit.GetTime(), 0x1234567u);
    EXPECT_EQ(hit.GetInput(), 5u);
    EXPECT_EQ(DTmHit::Make(0xFFFFFFFF, 0xF).word >> 31, 0u);
}

TEST(DTmRawRecords, RampHitFlagsOfUnmaskedChannels)
{
    std::array<DTmRamp, 4> ramps{};
    for (uint16_t k = 0; k < ramps.size(); ++k) {
        ramps[k].flagsAndChannel = static_cast<uint16_t>(k << 12);
    }
    EXPECT_EQ(DTmReadoutTDC::SetRampHitFlags(0b0101, ramps.data(), 3), 0);
    EXPECT_EQ(ramps[0].GetFlags(), 0);
    EXPECT_EQ(ramps[1].GetFlags(), 1);
    EXPECT_EQ(ramps[2].GetFlags(), 0);
    EXPECT_EQ(ramps[3].GetFlags(), 0);
}

} // namespace
