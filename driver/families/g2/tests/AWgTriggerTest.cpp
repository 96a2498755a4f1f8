#include <gtest/gtest.h>

#include "AWgCommonCntrlStd.h"
#include "AWgTestRig.h"
#include "AWgTriggerCntrlStd.h"
#include "AWgTriggerSetupStd.h"
#include "AWgTriggerSource.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestTraceDevice.h"

#include <cstdint>
#include <memory>

namespace {

struct PatternCase
{
    int32_t nbrTrig;
    int32_t pattern;
    int32_t code;
};

TEST(AWgTriggerSetupStd, PatternsMustNameExistingSourcesOnly)
{
    constexpr PatternCase Cases[] = {
        {1, 1, 0},
        {1, 2, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {1, 0, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {3, 5, 0},
        {3, 9, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {3, -1, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        // A negative count makes no source: nothing is accepted.
        {-1, 1, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        {0, 1, MORVANE_ERROR_SETUP_NOT_AVAILABLE},
        // From 32 sources on the mask holds every bit.
        {32, -1, 0},
        {40, static_cast<int32_t>(0x80000000u), 0},
        {31, static_cast<int32_t>(0x80000000u), MORVANE_ERROR_SETUP_NOT_AVAILABLE},
    };
    for (const PatternCase& test : Cases) {
        const auto desc = AWgDescWith({{AWgDesc::NbrTrig, test.nbrTrig}});
        AWgTriggerSetupStd setup(*desc);
        EXPECT_EQ(setup.SetTrigSrcPattern(test.pattern).GetCode(), test.code)
            << test.nbrTrig << " sources, pattern " << test.pattern;
        setup.Update();
        EXPECT_EQ(setup.GetTrigSourcePattern(), test.code == 0 ? test.pattern : 1);
    }
}

TEST(AWgTriggerSetupStd, SourceCountsAndNumbers)
{
    const auto none = AWgDescWith({{AWgDesc::NbrTrig, -5}});
    AWgTriggerSetupStd empty(*none);
    EXPECT_EQ(empty.GetNbrTrigSources(), 0);
    EXPECT_EQ(empty.GetAllSourcesMask(), 0u);
    EXPECT_EQ(empty.GetSetupOfTrigSource(-1), nullptr);
    EXPECT_EQ(empty.Update().GetCode(), 0);

    const auto three = MakeAWgDesc("NF863");
    AWgTriggerSetupStd setup(*three);
    EXPECT_EQ(setup.GetNbrTrigSources(), 3);
    EXPECT_EQ(setup.GetAllSourcesMask(), 7u);
    EXPECT_NE(setup.GetSetupOfTrigSource(-1), nullptr);
    EXPECT_NE(setup.GetSetupOfTrigSource(-3), nullptr);
    EXPECT_NE(setup.GetSetupOfTrigSource(-1), setup.GetSetupOfTrigSource(-3));
    EXPECT_EQ(setup.GetSetupOfTrigSource(-4), nullptr);
    EXPECT_EQ(setup.GetSetupOfTrigSource(0), nullptr);
    EXPECT_EQ(setup.GetSetupOfTrigSource(1), nullptr);

    const auto many = AWgDescWith({{AWgDesc::NbrTrig, 127}});
    AWgTriggerSetupStd large(*many);
    EXPECT_EQ(large.GetAllSourcesMask(), 0xFFFFFFFFu);
    EXPECT_NE(large.GetSetupOfTrigSource(-127), nullptr);
}

TEST(AWgTriggerSetupStd, ClassIsClampedThenAdaptedToTheAvailableOnes)
{
    const auto desc = MakeAWgDesc("NF866");
    AWgTriggerSetupStd setup(*desc);
    EXPECT_EQ(setup.SetTrigClass(1).GetCode(), 0);
    setup.Update();
    EXPECT_EQ(setup.GetTrigClass(), 0);
    EXPECT_EQ(setup.SetTrigClass(-1).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(setup.SetTrigClass(7).GetCode(), MORVANE_WARN_SETUP_ADAPTED);

    const auto all = AWgDescWith({{AWgDesc::TrClass, 7}});
    AWgTriggerSetupStd wide(*all);
    wide.SetTrigClass(7);
    wide.Update();
    EXPECT_EQ(wide.GetTrigClass(), 2);
    EXPECT_STREQ(AWgTriggerSetupStd::ClassNames[2], "I'val");
    EXPECT_STREQ(AWgTriggerSetupStd::ClassNames[0], "Edge ");
}

TEST(AWgTriggerSetupStd, BackAnnotateAndSaveReachTheSources)
{
    const auto desc = MakeAWgDesc("NF863");
    AWgTriggerSetupStd setup(*desc);
    AWgTriggerSource& third = *setup.GetSetupOfTrigSource(-3);
    third.Level().Set(5000.0, UTlAttrA::Consistency::SetOnly);
    setup.SetTrigSrcPattern(4);
    setup.Update();
    EXPECT_EQ(third.Level().Get(), 3000.0);
    setup.BackAnnotate();
    setup.SaveSetup();
    EXPECT_EQ(third.Level().Get(UTlVar::Status::Requested), 3000.0);
    EXPECT_EQ(third.Level().Get(UTlVar::Status::Saved), 3000.0);
    EXPECT_EQ(third.Coupling().GetVar().Get(UTlVar::Status::Saved), 3);
    EXPECT_EQ(setup.GetTrigSourcePattern(), 4);
}

struct RangeCase
{
    int32_t trigRng;
    double range;
};

TEST(AWgTriggerSource, LevelRangeIsHalfTheDescriptorsTowardZero)
{
    constexpr RangeCase Cases[] = {{6000, 3000.0}, {7, 3.0}, {-7, -3.0}, {0, 0.0}};
    for (const RangeCase& test : Cases) {
        const auto desc = AWgDescWith({{AWgDesc::TrigRng, test.trigRng}});
        AWgTriggerSource source(*desc);
        EXPECT_EQ(source.GetLevelRange(), test.range) << test.trigRng;
    }
    const auto desc = MakeAWgDesc("NF866");
    AWgTriggerSource source(*desc);
    source.Level().Set(-4000.0, UTlAttrA::Consistency::SetOnly);
    source.Update();
    EXPECT_EQ(source.Level().Get(), -3000.0);
}

TEST(AWgTriggerSource, CouplingsAndSlopesFollowTheDescriptorBits)
{
    const auto desc = MakeAWgDesc("NF866");
    AWgTriggerSource source(*desc);
    for (int32_t coupling = -1; coupling <= 5; ++coupling) {
        EXPECT_EQ(source.IsCouplingAvailable(coupling), coupling == 3) << coupling;
    }
    for (int32_t slope = -1; slope <= 6; ++slope) {
        EXPECT_EQ(source.IsSlopeAvailable(slope), slope == 0 || slope == 1) << slope;
    }
    EXPECT_EQ(source.Coupling().Get(), 0);
    source.Update();
    EXPECT_EQ(source.Coupling().Get(), 3);
    EXPECT_STREQ(source.Coupling().ConvertToString(3), "DC50 ");

    const auto bare = AWgDescWith({{AWgDesc::TrCoup, 0}, {AWgDesc::TrSlope, 0}});
    AWgTriggerSource first(*bare);
    EXPECT_TRUE(first.IsCouplingAvailable(0));
    EXPECT_FALSE(first.IsCouplingAvailable(1));
    EXPECT_TRUE(first.IsSlopeAvailable(0));
    EXPECT_FALSE(first.IsSlopeAvailable(1));
}

TEST(AWgTriggerCntrlStd, CodesNothing)
{
    const auto desc = MakeAWgDesc("NF866");
    TestTraceDevice device;
    HW_Control& control = device.GetControl();
    AWgTriggerCntrlStd cntrl(*desc, control);
    const size_t registers = control.Size();
    cntrl.AddToLoadLists(control);
    EXPECT_EQ(control.Size(), registers);
    AWgTriggerSetupStd setup(*desc);
    const AWgCommonCntrlStd boardConf(*desc);
    EXPECT_EQ(cntrl.ConfigureForNewSetup(setup, boardConf, nullptr), 0);
    EXPECT_TRUE(device.TakeTrace().empty());
}

} // namespace
