#include "CalibrationTestFiles.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalibratorIBias.h"
#include "TRcCalibratorOffset.h"
#include "TRcCalibratorOffsetRelative.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestCalMeasures.h"
#include "TestPartsDesc.h"
#include "TestRcBoard.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace offset_calibrator_test {

constexpr double Rate = 1e9;

TEST(TRcCalibratorOffset, ConstantSetsAreReadByIndexAndPastTheEndGiveTheLast)
{
    const auto& first = TRcCalibratorOffset::GetCalConstantsValue(0);
    EXPECT_EQ(first.dacFullScale, 2.5);
    EXPECT_EQ(first.dacCodes, 65536);
    EXPECT_EQ(first.tolerance, 1.0);
    EXPECT_STREQ(first.name, "Absolute offset channel");
    for (const TRcCalibratorOffset::CalConstants index : {13, 14, 1000, -1}) {
        const auto& last = TRcCalibratorOffset::GetCalConstantsValue(index);
        EXPECT_EQ(last.dacCodes, -1) << index;
        EXPECT_STREQ(last.name, "Absolute offset channel 1MOhm 50mv") << index;
    }
    const TRcCalibratorOffset unconfigured;
    EXPECT_FALSE(unconfigured.IsConfigured());
    EXPECT_EQ(unconfigured.GetCalConstants(), 13);
    EXPECT_EQ(unconfigured.GetAdcCodes(), -1);
    EXPECT_EQ(unconfigured.GetType(), TRcCalibratorValueA::TypeDacSigned);
    EXPECT_TRUE(unconfigured.IsCalInvalid());
}

TEST(TRcCalibratorOffset, StoredCodesAreKeyedByRateAndClearForgetsThem)
{
    TRcCalibratorOffset offset(nullptr, 0, 256);
    EXPECT_EQ(offset.GetDeltaOffset(Rate), 0);
    offset.SetDeltaOffset(Rate, 40);
    offset.SetDeltaOffset(Rate, 30);
    offset.SetDeltaOffset(2 * Rate, 50);
    EXPECT_EQ(offset.GetDeltaOffset(Rate), 30);
    EXPECT_EQ(offset.GetDeltaOffset(1.5 * Rate), 40);
    EXPECT_EQ(offset.GetInterpolator().GetPoints().size(), 2u);
    offset.Clear();
    EXPECT_EQ(offset.GetDeltaOffset(Rate), 0);
}

TEST(TRcCalibratorOffset, ARequestedOffsetIsCodedWithinTheSetsDac)
{
    struct Case
    {
        double volts;
        int32_t stored;
        int32_t code;
    };
    // 65536 codes over 2.5 V: mid-scale at 0 V, the ends clamp.
    for (const Case& c : std::vector<Case>{{0.0, 0, 32768},
                                           {0.0, 100, 32868},
                                           {0.5, 0, 19660},
                                           {-0.5, -7, 45868},
                                           {1.25, -1, 0},
                                           {-1.25, 5, 65535}}) {
        TRcCalibratorOffset offset(nullptr, 0, 256);
        offset.SetDeltaOffset(Rate, c.stored);
        EXPECT_EQ(offset.GetDeltaOffset(c.volts, Rate), c.code) << c.volts << " " << c.stored;
    }
    // A set whose DAC the channel descriptor gives has an empty range here: its lower bound.
    TRcCalibratorOffset described(nullptr, 2, 256);
    described.SetDeltaOffset(Rate, 500);
    EXPECT_EQ(described.GetDeltaOffset(0.1, Rate), 0);
}

TEST(TRcCalibratorOffset, OnlyTheHalfAndOneVoltFullScalesCalibrateInStyleZero)
{
    const TRcCalibratorOffset offset(nullptr, 0, 256);
    for (MvFixedFS fullScale = 0; fullScale < 42; ++fullScale) {
        const bool expected = fullScale == 20 || fullScale == 22;
        EXPECT_EQ(offset.CalibrateMe(fullScale, 0), expected) << fullScale;
        EXPECT_EQ(offset.CalibrateMe(Rate, fullScale, 0, true, false), expected) << fullScale;
        EXPECT_TRUE(offset.CalibrateMe(fullScale, 1)) << fullScale;
    }
}

TEST(TRcCalibratorOffset, VerdictsWidenTheToleranceFiveTimesFromTheTenthIteration)
{
    TRcCalibratorOffset offset(nullptr, 0, 256);
    // The signed DAC's window is centred on code 0.
    offset.SetStatus(3.0, 1.0, 0, 0, 65536);
    EXPECT_TRUE(offset.IsCalInProgress());
    offset.SetStatus(3.0, 1.0, 10, 0, 65536);
    EXPECT_EQ(offset.GetStatus().Get(), TRcCalStatus::CalWarningSuccess);
    offset.SetStatus(5.5, 1.0, 10, 0, 65536);
    EXPECT_EQ(offset.GetStatus().Get(), TRcCalStatus::CalFailed);
}

// Internal channel 2, whose calibration setup stands at 0.5 V, served by a
// measurement service.
class HalfVoltChannel : public testing::Test
{
protected:
    HalfVoltChannel()
    {
        chanDesc.SetDigSetupP(&calChannel, UTlSetupBase::Visibility::Calibration);
        EXPECT_EQ(calChannel.SetFullScale(20).GetCode(), VI_SUCCESS);
        EXPECT_EQ(calChannel.Update().GetCode(), VI_SUCCESS);
    }

    TestRcBoard board{0};
    TestPartsDesc desc;
    TRcChanDesc chanDesc{desc, desc, nullptr, 2, 1, -1};
    UTlAttrList calList{1};
    TRcChannelSetup calChannel{calList, chanDesc, UTlSetupBase::Visibility::Calibration};
    std::vector<std::string> journal;
    TestCalMeasures measures{desc, journal, &board};
};

TEST_F(HalfVoltChannel, AMeanMovesTheCodeByTheSetsDacUnclamped)
{
    ASSERT_EQ(measures.GetChannelFullScale(chanDesc), 0.5);
    ASSERT_EQ(chanDesc.GetAttenuation(20), 1.0);
    struct Case
    {
        double mean;
        int32_t start;
        int32_t code;
    };
    // trunc(65536 × (0.5 / 256 × mean) / 2.5): 153 codes for +3 LSB, past the DAC's ends too.
    for (const Case& c : std::vector<Case>{{3.0, 1000, 1153},
                                           {-3.0, 1000, 847},
                                           {0.1, 7, 12},
                                           {0.0, 9, 9},
                                           {3.0, 65535, 65688},
                                           {-3.0, 0, -153}}) {
        TRcCalibratorOffset offset(nullptr, 0, 256);
        offset.SetDeltaOffset(Rate, c.start);
        offset.SetDeltaOffset(2 * Rate, c.start);
        offset.CorrectOffset(&measures, chanDesc, c.mean, Rate);
        EXPECT_EQ(offset.GetDeltaOffset(Rate), c.code) << c.mean << " " << c.start;
        EXPECT_EQ(offset.GetDeltaOffset(2 * Rate), c.start) << "other rates keep their code";
    }
}

TEST_F(HalfVoltChannel, ADeviationMovesTheChannelsCodeByTheSetsDac)
{
    ASSERT_EQ(measures.GetChannelFullScale(chanDesc), 0.5);
    ASSERT_EQ(chanDesc.GetIntChanNbr(), 2);
    struct Case
    {
        TRcCalibratorIBias::CalConstants set;
        double deviation;
        int32_t code;
    };
    // Set 3: 4096 codes over -0.015 V; 0.5 V over 256 codes: 4096 × (0.5 / 256 × dev) / -0.015.
    for (const Case& c : std::vector<Case>{{3, 0.1, 1023 - 53},
                                           {3, -0.1, 1023 + 53},
                                           {3, 0.0001, 1022},
                                           {3, 10.0, 0},
                                           {3, -10.0, 4095},
                                           {0, 1.0, 1024}}) {
        TRcCalibratorIBias ibias(nullptr, c.set, 256);
        ibias.CorrectIBias(&measures, chanDesc, c.deviation, Rate);
        EXPECT_EQ(ibias.GetIBiasCorrDac(chanDesc, Rate), c.code) << c.set << " " << c.deviation;
        const TRcChanDesc otherChannel{desc, desc, nullptr, 3, 1, -1};
        EXPECT_EQ(ibias.GetIBiasCorrDac(otherChannel, Rate), 1023);
    }
}

TEST(TRcCalibratorOffsetRelative, ConstantSetsAndTheDefaults)
{
    const auto& fifth = TRcCalibratorOffsetRelative::GetCalConstantsValue(5);
    EXPECT_EQ(fifth.dacRangeLsb, -63.0);
    EXPECT_EQ(fifth.failFactor, 5.0);
    EXPECT_EQ(TRcCalibratorOffsetRelative::GetCalConstantsValue(9).calibrateMaster, 0);
    EXPECT_STREQ(TRcCalibratorOffsetRelative::GetCalConstantsValue(40).name,
                 "Relative offset (Dac Range 256, LSB Tolerance 0.20)");
    const TRcCalibratorOffsetRelative relative;
    EXPECT_EQ(relative.GetDeltaOffset(Rate), 128);
    EXPECT_EQ(relative.GetIntChan(), -1);
    EXPECT_EQ(relative.GetDacRange(), -1.0);
    EXPECT_EQ(relative.GetSigma(), -1.0);
    EXPECT_EQ(relative.GetType(), TRcCalibratorValueA::TypeDac);
}

TEST(TRcCalibratorOffsetRelative, ACorrectionStepsAtLeastOneCodeAndStaysInTheDac)
{
    struct Case
    {
        double deviation;
        int32_t start;
        int32_t code;
    };
    // Range 1.05 × 35 LSB over 256 codes: 0.3 LSB is 2.09 codes, 0.05 LSB still one.
    for (const Case& c : std::vector<Case>{{0.3, 128, 126},
                                           {0.05, 128, 127},
                                           {-0.05, 128, 129},
                                           {0.0, 128, 128},
                                           {3.0, 10, 0},
                                           {-3.0, 250, 255},
                                           {100.0, 0, 0}}) {
        TRcCalibratorOffsetRelative relative;
        relative.SetDeltaOffset(Rate, c.start);
        relative.CorrectOffset(1.05 * 35.0, 256, c.deviation, Rate);
        EXPECT_EQ(relative.GetDeltaOffset(Rate), c.code) << c.deviation << " " << c.start;
    }
    TRcCalibratorOffsetRelative noCodes;
    noCodes.CorrectOffset(35.0, 0, 0.3, Rate);
    EXPECT_EQ(noCodes.GetDeltaOffset(Rate), 0);
}

TEST(TRcCalibratorOffsetRelative, TheRangeMeasureKeepsItsMeanAndSpreadUntilClear)
{
    TRcCalibratorOffsetRelative relative;
    const double ranges[] = {34.0, 35.0, 36.0};
    relative.SetDacRangeMeasures(ranges, 3);
    EXPECT_DOUBLE_EQ(relative.GetDacRange(), 35.0);
    EXPECT_NEAR(relative.GetSigma(), std::sqrt(2.0 / 3.0), 1e-12);

    const double flat[] = {0.5, 0.5, 0.5};
    relative.SetDacRangeMeasures(flat, 3);
    EXPECT_EQ(relative.GetDacRange(), 10.0);
    EXPECT_EQ(relative.GetSigma(), 0.0);

    const double falling[] = {-63.0, -63.0, -63.0};
    relative.SetDacRangeMeasures(falling, 3);
    EXPECT_EQ(relative.GetDacRange(), -63.0);

    relative.SetDeltaOffset(Rate, 100);
    relative.Clear();
    EXPECT_EQ(relative.GetDacRange(), -1.0);
    EXPECT_EQ(relative.GetSigma(), -1.0);
    EXPECT_EQ(relative.GetDeltaOffset(Rate), 128);
}

class OffsetFile : public testing::Test
{
protected:
    template <typename Calibrator> void RoundTrip(const Calibrator& saved, Calibrator& loaded)
    {
        TRcCalBinFileBufferOut out;
        ASSERT_EQ(saved.CalSaveTo(out).GetCode(), VI_SUCCESS);
        const std::string path = folder.Path("offset.cal");
        WriteCalibrationBytes(path, CalibrationFile(header, CalibrationBytesOf(out)));
        TRcCalBinFileBufferIn in;
        ASSERT_EQ(in.Open(path).GetCode(), VI_SUCCESS);
        ASSERT_EQ(loaded.CalLoadFrom(in).GetCode(), VI_SUCCESS);
    }

    CalibrationTestFolder folder;
    const CalibrationBytes header = CalibrationHeaderBlock(CalibrationHeaderText("4.17.5", 3, "offset"));
};

TEST_F(OffsetFile, BothCalibratorsSaveAndLoadTheirTablesAndListThemAsDacLines)
{
    TRcCalibratorOffset offset(nullptr, 0, 256);
    offset.SetDeltaOffset(Rate, -153);
    offset.SetDeltaOffset(2 * Rate, 77);
    TRcCalibratorOffset offsetLoaded(nullptr, 0, 256);
    RoundTrip(offset, offsetLoaded);
    EXPECT_EQ(offsetLoaded.GetInterpolator().GetPoints(), offset.GetInterpolator().GetPoints());

    TRcCalibratorOffsetRelative relative;
    relative.SetDeltaOffset(Rate, 126);
    TRcCalibratorOffsetRelative relativeLoaded;
    RoundTrip(relative, relativeLoaded);
    EXPECT_EQ(relativeLoaded.GetDeltaOffset(Rate), 126);

    std::string csv;
    offset.GetCSVInfo("lead", csv);
    EXPECT_EQ(csv, "lead,,,,,,,,,1000000000.000000,-153\nlead,,,,,,,,,2000000000.000000,77\n");
    TRcCalInfo info;
    info.time = 0;
    info.intChan = 2;
    info.nbr = 1;
    info.status = TRcCalStatus(TRcCalStatus::CalSucceed);
    relative.GetInterpolator().AddCalInfo(Rate, info);
    std::string relativeCsv;
    relative.GetCSVInfo("x", relativeCsv);
    EXPECT_NE(relativeCsv.find(",2,ADC 1,ADC Offset,DAC,"), std::string::npos) << relativeCsv;
}

} // namespace offset_calibrator_test
