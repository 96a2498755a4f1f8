#include <gtest/gtest.h>

#include <memory>

#include "DDrModelList.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalDescKX996.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcChanDesc.h"
#include "TRcDescKX996.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

namespace {

class CalKx996Rig
{
public:
    explicit CalKx996Rig(const char* model, TRcCalDescKX996::CalType calType = 3) : calDesc(calType)
    {
        const DDrModel row = DDrModelList::GetModelFromName(model);
        desc = std::make_unique<TRcDescKX996>(row.iface, row.devType);
        desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
        calibrator = std::make_unique<TRcCalibratorLikeKX996>(nullptr, nullptr, calDesc, timers, list, *desc,
                                                              calLog, nullptr);
    }

    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TRcCalDescKX996 calDesc;
    UTlLogFile calLog{"m_calLog", "calLog", 0, 0};
    std::unique_ptr<TRcDescKX996> desc;
    std::unique_ptr<TRcCalibratorLikeKX996> calibrator;
};

TEST(TRcCalibratorLikeKX996, FullScalesUpToHalfAVoltReadTheHalfVoltCorrections)
{
    for (MvFixedFS fullScale = 0; fullScale <= 41; ++fullScale) {
        const MvFixedFS expected = fullScale == 18 || fullScale == 20 ? 20 : 22;
        EXPECT_EQ(expected, TRcCalibratorLikeKX996::GetCorrespondingFullScale(fullScale)) << fullScale;
    }
}

TEST(TRcCalibratorLikeKX996, TheReferenceConverterIsTheChannelsFirst)
{
    CalKx996Rig twoPerChannel("KX996");
    EXPECT_EQ(0, twoPerChannel.calibrator->GetRefADCNbr(0));
    EXPECT_EQ(2, twoPerChannel.calibrator->GetRefADCNbr(1));
    CalKx996Rig onePerChannel("KX914");
    EXPECT_EQ(1, onePerChannel.calibrator->GetRefADCNbr(1));
    char buffer[] = "kept";
    EXPECT_EQ(buffer, twoPerChannel.calibrator->GetInfo(buffer, sizeof buffer));
    EXPECT_STREQ("kept", buffer);
}

TEST(TRcCalibratorLikeKX996, TdcLookupsForwardToTheTdcCalibratorOfTheCalibrationType)
{
    // Types 3 and 0 use TDC sets 1 (-7.7 ns) and 0 (-8 ns).
    CalKx996Rig type3("KX996", 3);
    EXPECT_EQ(-7.7 * 1e-9, type3.calibrator->GetTDCRangeDelay(1e9));
    EXPECT_EQ(2, type3.calibrator->GetNBResynchInTor366(1e9));
    EXPECT_EQ(7, type3.calibrator->GetSparserCountMaskTDC(2));
    CalKx996Rig type0("KX996", 0);
    EXPECT_EQ(-8.0 * 1e-9, type0.calibrator->GetTDCRangeDelay(1e9));
}

TEST(TRcCalibratorLikeKX996, TriggerLookupsOutsideTheTablesAnswerAsUncalibrated)
{
    CalKx996Rig rig("KX996");
    const TRcCalibratorTrigger uncalibrated;
    for (const int32_t channel : {8, 100, -9, -100}) {
        const TRcChanDesc chanDesc(*rig.desc, *rig.desc, nullptr, channel, 1, -1);
        EXPECT_EQ(uncalibrated.GetGain(), rig.calibrator->GetCorrTrigGain(chanDesc, 0, 0, 0, 22, 0, 0))
            << channel;
        EXPECT_EQ(uncalibrated.GetOriginPos(),
                  rig.calibrator->GetCorrTrigOffset(chanDesc, 0, 0, 0, 22, 0, 0, 0))
            << channel;
    }
    const TRcChanDesc external(*rig.desc, *rig.desc, nullptr, -1, 1, -1);
    for (const MvFixedFS fullScale : {-1, 42}) {
        EXPECT_EQ(uncalibrated.GetGain(), rig.calibrator->GetCorrTrigGain(external, 0, 0, 0, fullScale, 0, 0))
            << fullScale;
    }
    const TRcChanDesc channel0(*rig.desc, *rig.desc, nullptr, 0, 1, -1);
    for (const int32_t slope : {-1, 5, 100}) {
        EXPECT_EQ(0, rig.calibrator->GetCorrTrigOffset(channel0, 0, 0, 0, 22, 0, 0, slope)) << slope;
    }
}

} // namespace

namespace {

TEST(TRcCalibratorLikeKX996, ConverterLookupsTakeTheConstantsByMasterAndSlaveAndAnswerUncalibratedOutside)
{
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const TRcCalAdcIndex halfVolt(0, 0, 0, 0, 18, 0);
    CalKx996Rig two("KX996");
    const auto gainOf = [&](const TRcCalibratorGain::CalConstants constants) {
        return TRcCalibratorGain(nullptr, constants).GetGain(0, 1e9);
    };
    EXPECT_EQ(gainOf(two.calDesc.GetGainMaster(22, 0)), two.calibrator->GetCorrADCGain(2, oneVolt, 1e9));
    EXPECT_EQ(gainOf(two.calDesc.GetGainSlave(22, 0)), two.calibrator->GetCorrADCGain(3, oneVolt, 1e9));
    EXPECT_EQ(gainOf(two.calDesc.GetGainSlave(20, 0)), two.calibrator->GetCorrADCGain(3, halfVolt, 1e9));
    // One converter a channel: both full scales carry the 0.5 V master set.
    CalKx996Rig one("KX914");
    EXPECT_EQ(gainOf(one.calDesc.GetGainMaster(20, 0)), one.calibrator->GetCorrADCGain(1, oneVolt, 1e9));

    const TRcCalibratorGain noGain;
    const TRcCalibratorOffsetRelative noRelative;
    for (const int32_t adc : {-1, 8, 1000}) {
        EXPECT_EQ(noGain.GetGain(adc, 1e9), two.calibrator->GetCorrADCGain(adc, oneVolt, 1e9)) << adc;
        EXPECT_EQ(noRelative.GetDeltaOffset(1e9), two.calibrator->GetCorrADCOffset(adc, oneVolt, 1e9)) << adc;
    }
    const TRcCalibratorOffset noOffset;
    const TRcChanDesc outside(*two.desc, *two.desc, nullptr, 9, 1, -1);
    EXPECT_EQ(noOffset.GetDeltaOffset(0.1, 1e9),
              two.calibrator->GetCorrOffsetDelta(outside, oneVolt, 1e9, 0.1));
    EXPECT_EQ(two.calibrator->GetCorrADCDelay(1, 0, 1e9, 0), two.calibrator->GetCorrADCDelay(1, 3, 1e9, 5));
}

TEST(TRcCalibratorLikeKX996, OffsetDeltaTakesTheOffsetBeforeTheRate)
{
    CalKx996Rig rig("KX996");
    const TRcChanDesc channel1(*rig.desc, *rig.desc, nullptr, 1, 1, -1);
    const TRcCalAdcIndex oneVolt(0, 0, 0, 0, 22, 0);
    const TRcCalibratorOffset expected(nullptr, rig.calDesc.GetAbsoluteOffset(22, 0), 1024);
    EXPECT_EQ(expected.GetDeltaOffset(0.2, 1e9),
              rig.calibrator->GetCorrOffsetDelta(channel1, oneVolt, 1e9, 0.2));
}

TEST(TRcCalibratorLikeKX996, TheCorrectionLogIsPublishedWhileTheCalibratorLives)
{
    CalKx996Rig rig("KX996");
    EXPECT_TRUE(rig.list.AttributeExist(&rig.calibrator->GetCorrectionLog()));
    EXPECT_EQ("m_logFileStats", rig.calibrator->GetCorrectionLog().GetName());
    char text[16] = {};
    EXPECT_EQ(0, rig.list.GetAttrString(0, "logCalStats", text, sizeof text).GetCode());
    rig.calibrator.reset();
    EXPECT_NE(0, rig.list.GetAttrString(0, "logCalStats", text, sizeof text).GetCode());
}

} // namespace
