#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "RcSetupTestSupport.h"
#include "TestListedAfterFailedMaking.h"
#include "TRcSupportControlIO.h"
#include "TRcSupportSetup.h"
#include "TestPartsDesc.h"
#include "TestRoundingMode.h"
#include "UTlAttrList.h"

#include <memory>
#include <string>
#include <vector>

namespace support_setup_test {

constexpr UTlSetupBase::Visibility Publish = UTlSetupBase::Visibility::Publish;

// A support descriptor whose optical link a test sets.
class SupportDesc : public TestPartsDesc
{
public:
    bool GetHasRocketIO() const override { return rocketIO; }

    bool rocketIO = true;
};

class SupportRig
{
public:
    TRcSupportSetup& Make(bool registerAttributes = true)
    {
        setup.reset();
        setup = std::make_unique<TRcSupportSetup>(list, desc, desc, Publish, registerAttributes);
        return *setup;
    }
    bool Listed(const char* name) const
    {
        UTlAttrA* attribute = nullptr;
        return list.GetAttr(0, name, MvAttrVisibilityPrivate, attribute).GetCode() == 0;
    }

    UTlAttrList list{1};
    SupportDesc desc;
    std::unique_ptr<TRcSupportSetup> setup;
};

// The trigger output alone, on a timebase whose level reaches 2.5 V.
class TriggerOutputRig : public SupportRig
{
public:
    TriggerOutputRig()
    {
        desc.values.controlIOs = 0x200;
        desc.values.timebaseType = 5;
    }
};

TEST(TRcSupportSetup, TheMaskMakesConnectorsOfTheirKindsAndTheTimebaseNarrowsTheTriggerOutput)
{
    for (const int32_t timebase : {7, 5}) {
        SupportRig rig;
        rig.desc.values.controlIOs = 0x1E02;
        rig.desc.values.timebaseType = timebase;
        TRcSupportSetup& setup = rig.Make();
        for (const char* name : {"ctrlIOASignal", "ctrlIOTrOutLevel", "ctrlIOTrOutResync", "ctrlIOPxiTrig",
                                 "ctrlIOPxiRef10MHz", "ctrlIOPxiStar"}) {
            EXPECT_TRUE(rig.Listed(name)) << name;
        }
        EXPECT_FALSE(rig.Listed("ctrlIOBSignal"));
        EXPECT_EQ(setup.GetSetupOfControlIO(9)->GetConnectorKind(), timebase == 7 ? 4 : 3);
        const double limit = timebase == 7 ? 2.3 : 2.5;
        EXPECT_EQ(setup.GetSetupOfControlIO(9)->SetSignal(3000).GetCode(), 0);
        EXPECT_EQ(setup.Update().GetCode(), 0);
        EXPECT_EQ(setup.GetSetupOfControlIO(9)->GetSignal(), static_cast<int32_t>(limit * 1000.0 + 0.5));
    }
}

TEST(TRcSupportSetup, TheTriggerOutputLevelIsRequestedAndReadInMillivolts)
{
    TriggerOutputRig rig;
    TRcSupportSetup& setup = rig.Make();
    TRcSupportControlIO& trigOut = *setup.GetSetupOfControlIO(9);
    trigOut.SetSignal(1500);
    EXPECT_EQ(trigOut.GetSignal(), 0);
    setup.Update();
    EXPECT_EQ(trigOut.GetSignal(), 1500);
    trigOut.SetSignal(-3000);
    setup.Update();
    EXPECT_EQ(trigOut.GetSignal(), -2500);
    EXPECT_FALSE(setup.GetTrigOutResync());
    trigOut.SetQual1(1);
    setup.Update();
    EXPECT_TRUE(setup.GetTrigOutResync());
    EXPECT_EQ(trigOut.SetQual2(0.5).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// The trigger output level asked in millivolts reads back in volts as
// rounding to nearest gives it, in every rounding mode of the calling
// program: 300 mV over 1000 is 0.29999999999999999 to nearest but read
// 0.30000000000000004 rounding upward.
TEST(TRcSupportSetup, TheTriggerOutputLevelIsTheSameInEveryRoundingMode)
{
    TriggerOutputRig rig;
    TRcSupportSetup& setup = rig.Make();
    TRcSupportControlIO& trigOut = *setup.GetSetupOfControlIO(9);
    const auto read = [&rig, &setup, &trigOut](int32_t millivolts) {
        trigOut.SetSignal(millivolts);
        setup.Update();
        double volts = 0.0;
        EXPECT_EQ(rig.list.GetAttrDouble(0, "ctrlIOTrOutLevel", &volts).GetCode(), 0);
        return volts;
    };
    for (int32_t millivolts = -2500; millivolts <= 2500; millivolts += 7) {
        const double nearest = read(millivolts);
        for (const int mode : TestRoundingMode::Modes) {
            double volts = 0.0;
            {
                const TestRoundingMode rounding(mode);
                volts = read(millivolts);
            }
            EXPECT_EQ(nearest, volts) << millivolts << ' ' << TestRoundingMode::Name(mode);
            EXPECT_EQ(millivolts, trigOut.GetSignal()) << TestRoundingMode::Name(mode);
        }
    }
}

TEST(TRcSupportSetup, ConnectorsWithoutAFunctionAnswerNothingAndRefuseSettings)
{
    SupportRig rig;
    rig.desc.values.controlIOs = 0x7FFFF;
    rig.desc.values.hasTrigVeto = false;
    TRcSupportSetup& setup = rig.Make();
    EXPECT_FALSE(setup.ControlIOExists(0));
    EXPECT_FALSE(setup.ControlIOExists(19));
    EXPECT_FALSE(setup.ControlIOExists(-1));
    EXPECT_EQ(setup.GetSetupOfControlIO(0), nullptr);
    TRcSupportControlIO& none = *setup.GetSetupOfControlIO(4);
    EXPECT_EQ(none.GetSignal(), 0);
    EXPECT_EQ(none.SetSignal(1).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(none.SetQual1(1).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(none.GetQual1(), 0);
    EXPECT_DOUBLE_EQ(none.GetQual2(), 0.0);
    EXPECT_TRUE(rig.Listed("ctrlIORSignal"));
    EXPECT_FALSE(rig.Listed("ctrlIOAtrigVeto"));

    // A front-panel I/O offers its 32 signals; a veto only with the
    // descriptor's trigger veto.
    TRcSupportControlIO& front = *setup.GetSetupOfControlIO(18);
    front.SetSignal(21);
    setup.Update();
    EXPECT_EQ(front.GetSignal(), 21);
    EXPECT_EQ(front.SetQual2(0.5).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    rig.desc.values.hasTrigVeto = true;
    TRcSupportSetup& vetoed = rig.Make();
    EXPECT_TRUE(rig.Listed("ctrlIOAtrigVeto"));
    vetoed.GetSetupOfControlIO(1)->SetQual2(2.0);
    vetoed.Update();
    EXPECT_DOUBLE_EQ(vetoed.GetSetupOfControlIO(1)->GetQual2(), 1.0);
}

TEST(TRcSupportSetup, TheOpticalLinkRateFollowsTheLinkKind)
{
    SupportRig rig;
    rig.desc.values.fpgaLinks = 3;
    TRcSupportSetup& ddr2 = rig.Make();
    EXPECT_EQ(ddr2.GetOdlTXBitRate(), TRcSupportSetup::OdlDDR2_533M);
    EXPECT_TRUE(rig.Listed("odlTxBitRate"));
    rig.list.SetAttrLong(0, "odlTxBitRate", TRcSupportSetup::Odl2_5G, false);
    ddr2.Update();
    const int32_t rate = ddr2.GetOdlTXBitRate();
    EXPECT_TRUE(rate == 0 || rate == 6 || rate == 7) << rate;

    rig.desc.values.fpgaLinks = 1;
    TRcSupportSetup& optical = rig.Make();
    EXPECT_EQ(optical.GetOdlTXBitRate(), TRcSupportSetup::OdlNone);
    rig.list.SetAttrLong(0, "odlTxBitRate", TRcSupportSetup::Odl2_125G, false);
    optical.Update();
    EXPECT_EQ(optical.GetOdlTXBitRate(), TRcSupportSetup::Odl2_125G);

    rig.desc.rocketIO = false;
    rig.Make();
    EXPECT_FALSE(rig.Listed("odlTxBitRate"));
}

TEST(TRcSupportSetup, WithoutTheRegisterFlagValuesAreKeptButNothingIsListed)
{
    SupportRig rig;
    rig.desc.values.controlIOs = 0x1E02;
    TRcSupportSetup& setup = rig.Make(false);
    for (const char* name : {"odlTxBitRate", "ctrlIOASignal", "ctrlIOPxiStar"}) {
        EXPECT_FALSE(rig.Listed(name)) << name;
    }
    setup.GetSetupOfControlIO(11)->SetSignal(1);
    setup.Update();
    EXPECT_TRUE(setup.GetSystemBus10MHz());
}

TEST(TRcSupportSetup, CopyTakesTheCoherentValuesOfTheConnectorsBothHave)
{
    SupportRig rig;
    rig.desc.values.controlIOs = 0x1802;
    TRcSupportSetup& setup = rig.Make();
    UTlAttrList otherList(1);
    SupportDesc otherDesc;
    otherDesc.values.controlIOs = 0x1A00;
    auto other = std::make_unique<TRcSupportSetup>(otherList, otherDesc, otherDesc, Publish, true);
    other->GetSetupOfControlIO(11)->SetSignal(1);
    other->GetSetupOfControlIO(12)->SetSignal(2);
    other->GetSetupOfControlIO(9)->SetSignal(1000);
    other->Update();
    setup.Copy(nullptr);
    EXPECT_EQ(setup.GetControlIOMask(), 0x1802);
    setup.Copy(other.get());
    other.reset();
    EXPECT_EQ(setup.GetControlIOMask(), 0x1A00);
    EXPECT_EQ(setup.GetSetupOfControlIO(11)->GetSignal(), 1);
    EXPECT_EQ(setup.GetSetupOfControlIO(12)->GetSignal(), 2);
    EXPECT_EQ(setup.GetSetupOfControlIO(9), nullptr);
    setup.SaveSetup();
    setup.BackAnnotate();
    setup.Update();
    EXPECT_EQ(setup.GetSetupOfControlIO(12)->GetSignal(), 2);
}

// A connector whose making runs out of memory, whichever allocation fails,
// leaves neither of its attributes in the list.
TEST(TRcSupportControlIO, AMakingThatRunsOutOfMemoryLeavesNoAttributeListed)
{
    const SupportDesc desc;
    const auto make = [&desc](UTlAttrList& list) {
        return std::make_unique<TRcSupportControlIO>(list, 0, desc, TRcSupportControlIO::KindTrigOut, Publish,
                                                     true);
    };
    EXPECT_EQ(TestWronglyListedAfterFailedMaking(make, {{"ctrlIOTrOutLevel", 0}, {"ctrlIOTrOutResync", 0}}),
              std::vector<std::string>{});
}

} // namespace support_setup_test
