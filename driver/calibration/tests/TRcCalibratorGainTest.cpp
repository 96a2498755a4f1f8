#include "CalibrationTestFiles.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorGain.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TestPartsDesc.h"
#include "UTlAttrList.h"
#include "UTlInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gain_calibrator_test {

constexpr double Rate = 1e9;

TEST(TRcCalibratorGain, ConstantSetsStartTheTableAtHalfTheirCodes)
{
    struct Case
    {
        TRcCalibratorGain::CalConstants index;
        int32_t dacCodes;
        double dacRange;
        double tolerance;
    };
    for (const Case& c : std::vector<Case>{{0, 4096, 0.08, 0.3},
                                           {2, 4096, 0.08, 0.15},
                                           {5, 256, -80.0, 0.5},
                                           {10, 256, -70.0, 0.5},
                                           {16, 256, -280.0, 2.0},
                                           {25, 4096, -160.0, 8.0},
                                           {28, 4096, -140.0, 2.0},
                                           {34, 256, 70.0, 0.5},
                                           {40, 256, -70.0, 0.5},
                                           {41, 256, -70.0, 0.5},
                                           {-3, 256, -70.0, 0.5}}) {
        const auto& values = TRcCalibratorGain::GetCalConstantsValue(c.index);
        EXPECT_EQ(values.dacCodes, c.dacCodes) << c.index;
        EXPECT_EQ(values.dacRange, c.dacRange) << c.index;
        EXPECT_EQ(values.tolerance, c.tolerance) << c.index;
        EXPECT_EQ(TRcCalibratorGain(nullptr, c.index).GetGain(0, Rate), c.dacCodes / 2) << c.index;
    }
    const TRcCalibratorGain unconfigured;
    EXPECT_FALSE(unconfigured.IsConfigured());
    EXPECT_EQ(unconfigured.GetCalConstants(), 40);
    EXPECT_EQ(unconfigured.GetAdc(), -1);
    EXPECT_EQ(unconfigured.GetDcRange(), -1.0);
    EXPECT_EQ(unconfigured.GetAcRange(), -1.0);
}

TEST(TRcCalibratorGain, OnlyFastSlavesOfOneVoltAndMoreInStyleZeroUseTheAlternatingMethod)
{
    struct Case
    {
        MvCalStyle style;
        bool isMaster;
        double fullScale;
        double rate;
        bool ac;
    };
    const TRcCalibratorGain gain(nullptr, 5);
    for (const Case& c : std::vector<Case>{{0, true, 1.0, 100e6, false},
                                           {0, false, 1.0, 100e6, true},
                                           {0, false, 1.0, 55e6, true},
                                           {0, false, 1.0, 50e6, false},
                                           {0, false, 0.5, 100e6, false},
                                           {1, false, 1.0, 100e6, false}})
        EXPECT_EQ(gain.DoACSlaveCal(c.style, c.isMaster, c.fullScale, c.rate), c.ac)
            << c.style << c.isMaster << c.fullScale << " " << c.rate;
    for (MvFixedFS fullScale = 0; fullScale < 42; ++fullScale) {
        EXPECT_EQ(gain.CalibrateMe(fullScale, 0), fullScale == 20 || fullScale == 22) << fullScale;
        EXPECT_TRUE(gain.CalibrateMe(Rate, fullScale, 1, false, false)) << fullScale;
    }
}

TEST(TRcCalibratorGain, APositiveErrorOverAPositiveRangeLowersTheCode)
{
    struct Case
    {
        double error;
        double divisor;
        int32_t start;
        int32_t code;
    };
    // Set 17: 256 codes. The master's reference swing 0.75 × 256 = 192 codes, measured 190: +2 LSB.
    const auto& values = TRcCalibratorGain::GetCalConstantsValue(17);
    for (const Case& c : std::vector<Case>{{2.0, 1.05 * 70.0, 128, 121},
                                           {2.0, -1.05 * 70.0, 128, 135},
                                           {0.01, 70.0, 128, 127},
                                           {-0.01, 70.0, 128, 129},
                                           {100.0, 70.0, 128, 0},
                                           {-100.0, 70.0, 128, 255}}) {
        TRcCalibratorGain gain(nullptr, 17);
        gain.SetGain(3, Rate, c.start);
        gain.CorrectGain(3, Rate, c.error, c.divisor, values);
        EXPECT_EQ(gain.GetGain(0, Rate), c.code) << c.error << " " << c.divisor;
    }
}

TEST(TRcCalibratorGain, TheHeadingNamesTheSetsDacInMillivolts)
{
    const TRcCalibratorGain gain(nullptr, 0);
    EXPECT_EQ(gain.GetCalInfoString("GainMasterADC_DC", 0.3, TRcCalibratorGain::GetCalConstantsValue(0)),
              "GainMasterADC_DC (DAC Range 4096[-], DAC Full scale 80[mV], Tolerance 0.30[LSB])");
    const std::string longName(400, 'g');
    EXPECT_EQ(gain.GetCalInfoString(longName.c_str(), 0.3, TRcCalibratorGain::GetCalConstantsValue(0)),
              std::string(255, 'g'));
}

TEST(TRcCalibratorGain, ClearForgetsTheTableAndBothRanges)
{
    TRcCalibratorGain gain(nullptr, 5);
    gain.SetGain(0, Rate, 12);
    gain.SetDcRange(40.0);
    gain.Clear();
    EXPECT_EQ(gain.GetGain(0, Rate), 128);
    EXPECT_EQ(gain.GetDcRange(), -1.0);
    EXPECT_EQ(gain.GetDcRangeSigma(), -1.0);
    EXPECT_EQ(gain.GetAcRangeSigma(), -1.0);
}

// A code set again at a rate replaces the point the rate had: one that runs
// out of memory on the way keeps that point, or the rate would read the
// codes around it, as one never calibrated, until it is calibrated again.
TEST(TRcCalibratorGain, ACodeSetAgainThatRunsOutOfMemoryKeepsTheCodeTheRateHad)
{
    struct Case
    {
        const char* what;
        std::function<int32_t()> get;
        std::function<void(double, int32_t)> set;
    };
    TRcCalibratorGain gain(nullptr, 17);
    UTlAttrList attributes;
    TRcCalibratorDelay delay(attributes, nullptr, 9);
    for (const Case& c : {Case{"gain", [&] { return gain.GetGain(0, Rate); },
                               [&](double rate, int32_t code) { gain.SetGain(0, rate, code); }},
                          Case{"delay", [&] { return delay.GetCorrDelay(1, Rate); },
                               [&](double rate, int32_t code) { delay.SetCorrDelay(1, rate, code); }}}) {
        SCOPED_TRACE(c.what);
        c.set(2 * Rate, 100);
        c.set(Rate, 140);
        const long failures = failing_allocations::EachAllocationFailing(
            [&] { c.set(Rate, 150); }, [&](long number) { EXPECT_EQ(140, c.get()) << number; });
        EXPECT_GT(failures, 0);
        EXPECT_EQ(150, c.get());
    }
}

TEST(TRcCalibratorOffsetRelative, RangeMeasuresCutShortAreStillDividedByThree)
{
    double sigma = 0.0;
    double range = 0.0;
    const double ranges[] = {36.0, 36.0, 36.0};
    TRcCalibratorOffsetRelative::ReduceDacRangeMeasures(ranges, 1, 3, sigma, range);
    EXPECT_DOUBLE_EQ(range, 12.0);
    EXPECT_DOUBLE_EQ(sigma, std::sqrt(36.0 * 36.0 / 3 - 144.0));
    TRcCalibratorOffsetRelative::ReduceDacRangeMeasures(ranges, 0, 3, sigma, range);
    EXPECT_EQ(range, 10.0);
    EXPECT_EQ(sigma, 0.0);
}

TEST(TRcCalibratorIBias, ConstantSetsAndUncalibratedChannelsReadTheDefault)
{
    const auto& first = TRcCalibratorIBias::GetCalConstantsValue(0);
    EXPECT_FALSE(first.enabled);
    EXPECT_EQ(first.dacFullScale, 110.0);
    const auto& last = TRcCalibratorIBias::GetCalConstantsValue(9);
    EXPECT_TRUE(last.enabled);
    EXPECT_EQ(last.dacFullScale, -0.015);
    EXPECT_STREQ(last.name, "IBias (Leakage) offset channel");

    TestPartsDesc desc;
    const TRcCalibratorIBias ibias(nullptr, 3, 256);
    for (const int32_t intChan : {0, 7, 8, -1}) {
        const TRcChanDesc chanDesc{desc, desc, nullptr, intChan, 1, -1};
        EXPECT_EQ(ibias.GetIBiasCorrDac(chanDesc, Rate), 1023) << intChan;
    }
    EXPECT_EQ(ibias.GetCalValues(8), nullptr);
    EXPECT_EQ(ibias.GetCalValues(-1), nullptr);
}

TEST(TRcCalibratorIBias, ClearFastEmptiesOneChannel)
{
    TRcCalibratorIBias ibias(nullptr, 3, 256);
    ibias.GetCalValues(1)->Add(Rate, 5);
    ibias.GetCalValues(2)->Add(Rate, 6);
    TRcChanConf conf;
    conf.intChan = 1;
    ibias.ClearFast(conf);
    conf.intChan = 9;
    ibias.ClearFast(conf);
    EXPECT_EQ(ibias.GetCalValues(1)->GetY_AsLong(Rate), 1023);
    EXPECT_EQ(ibias.GetCalValues(2)->GetY_AsLong(Rate), 6);
    ibias.Clear();
    EXPECT_EQ(ibias.GetCalValues(2)->GetY_AsLong(Rate), 1023);
}

// The bytes of one table record of an input-bias block: tag, little-endian
// channel, a table of one point without record, tag.
CalibrationBytes IBiasRecord(int32_t channel, double x, double y)
{
    CalibrationBytes bytes{11};
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<unsigned char>(static_cast<uint32_t>(channel) >> shift));
    bytes.push_back(1);
    bytes.push_back(0);
    for (const double value : {x, y}) {
        uint64_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        for (int shift = 0; shift < 64; shift += 8)
            bytes.push_back(static_cast<unsigned char>(raw >> shift));
    }
    bytes.push_back(11);
    return bytes;
}

CalibrationBytes Joined(std::initializer_list<CalibrationBytes> parts)
{
    CalibrationBytes bytes;
    for (const CalibrationBytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

TEST(TRcCalibratorIBias, TheBlockHoldsOneTaggedRecordPerChannelWithATable)
{
    TRcCalibratorIBias ibias(nullptr, 3, 256);
    ibias.GetCalValues(5)->Add(Rate, 900.0);
    ibias.GetCalValues(1)->Add(2 * Rate, 1000.0);
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(ibias.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(out),
              Joined({IBiasRecord(1, 2 * Rate, 1000.0), IBiasRecord(5, Rate, 900.0)}));

    CalibrationTestFolder folder;
    TRcCalBinFileBufferIn in;
    const CalibrationBytes trailer{7};
    ASSERT_EQ(OpenCalibrationPayload(folder, Joined({CalibrationBytesOf(out), trailer}), in).GetCode(),
              VI_SUCCESS);
    TRcCalibratorIBias loaded(nullptr, 3, 256);
    ASSERT_EQ(loaded.CalLoadFrom(in).GetCode(), VI_SUCCESS);
    EXPECT_EQ(loaded.GetCalValues(5)->GetY_AsLong(Rate), 900);
    EXPECT_EQ(loaded.GetCalValues(1)->GetY_AsLong(Rate), 1000);
    signed char next = 0;
    ASSERT_EQ(in.Get_s8(&next).GetCode(), VI_SUCCESS);
    EXPECT_EQ(next, 7) << "the block ends before the next byte that is not its tag";
}

TEST(TRcCalibratorIBias, ABlockWithAChannelOutsideTheEightIsCorrupted)
{
    for (const int32_t channel : {8, -1, 1000}) {
        CalibrationTestFolder folder;
        TRcCalBinFileBufferIn in;
        ASSERT_EQ(OpenCalibrationPayload(
                      folder, Joined({IBiasRecord(0, Rate, 3.0), IBiasRecord(channel, Rate, 4.0)}), in)
                      .GetCode(),
                  VI_SUCCESS);
        TRcCalibratorIBias loaded(nullptr, 3, 256);
        EXPECT_EQ(loaded.CalLoadFrom(in).GetCode(), MORVANE_ERROR_CAL_FILE_CORRUPTED) << channel;
        EXPECT_EQ(loaded.GetCalValues(0)->GetY_AsLong(Rate), 3) << channel;
    }
    CalibrationTestFolder folder;
    TRcCalBinFileBufferIn in;
    ASSERT_EQ(OpenCalibrationPayload(folder, CalibrationBytes{}, in).GetCode(), VI_SUCCESS);
    TRcCalibratorIBias empty(nullptr, 3, 256);
    EXPECT_EQ(empty.CalLoadFrom(in).GetCode(), VI_SUCCESS);
}

TEST(TRcCalibratorIBias, TheListingHoldsTheChannelsInOrderAndCreatesNoTable)
{
    TRcCalibratorIBias ibias(nullptr, 3, 256);
    ibias.GetCalValues(6)->Add(Rate, 7.0);
    ibias.GetCalValues(2)->Add(Rate, 3.0);
    std::string csv;
    ibias.GetCSVInfo("L", csv);
    EXPECT_EQ(csv, "L,,,,,,,,,1000000000.000000,3\nL,,,,,,,,,1000000000.000000,7\n");
    TRcCalBinFileBufferOut out;
    ASSERT_EQ(ibias.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(CalibrationBytesOf(out).size(), 2 * IBiasRecord(0, 0.0, 0.0).size());
}

} // namespace gain_calibrator_test
