#include <gtest/gtest.h>

#include <memory>

#include "DDrModelList.h"
#include "TRcCalDescKX996.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcChanDesc.h"
#include "TRcDescKX996.h"
#include "UTlAttrList.h"

namespace {

class CalKx996Rig
{
public:
    explicit CalKx996Rig(const char* model, TRcCalDescKX996::CalType calType = 3) : calDesc(calType)
    {
        const DDrModel row = DDrModelList::GetModelFromName(model);
        desc = std::make_unique<TRcDescKX996>(row.iface, row.devType);
        desc->BuildConfiguration("CH", 1, 0, row, nullptr, nullptr);
        calibrator = std::make_unique<TRcCalibratorLikeKX996>(*desc, calDesc, timers);
    }

    UTlAttrList list{1};
    TRcCalTimers timers{list};
    TRcCalDescKX996 calDesc;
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
        EXPECT_EQ(uncalibrated.GetGain(), rig.calibrator->GetCorrTrigGain(chanDesc, 22)) << channel;
        EXPECT_EQ(uncalibrated.GetOriginPos(), rig.calibrator->GetCorrTrigOffset(chanDesc, 22, 0, 0))
            << channel;
    }
    const TRcChanDesc external(*rig.desc, *rig.desc, nullptr, -1, 1, -1);
    for (const MvFixedFS fullScale : {-1, 42}) {
        EXPECT_EQ(uncalibrated.GetGain(), rig.calibrator->GetCorrTrigGain(external, fullScale)) << fullScale;
    }
    const TRcChanDesc channel0(*rig.desc, *rig.desc, nullptr, 0, 1, -1);
    for (const int32_t slope : {-1, 5, 100}) {
        EXPECT_EQ(0, rig.calibrator->GetCorrTrigOffset(channel0, 22, 0, slope)) << slope;
    }
}

} // namespace
