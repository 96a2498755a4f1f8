#include <gtest/gtest.h>

#include "AWgCalibratorA.h"
#include "AWgChannelCntrlStd.h"
#include "AWgChannelSetupStd.h"
#include "AWgCommonCntrlStd.h"
#include "AWgTOR366.h"
#include "AWgTestRig.h"
#include "AWgTimebaseSetupStd.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "AWgTraceRig.h"
#include "TestRefusedLoad.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// A calibrator of a fixed entry count that hands out one entry index.
class FixedCalibrator : public AWgCalibratorA
{
public:
    explicit FixedCalibrator(int32_t entries) { m_nbrEntries = entries; }

    DDrStatus Calibrate() override { return DDrStatus(); }
    int32_t GetVertCalibrationIndex(int32_t, int32_t, int32_t, int32_t) const override { return entry; }

    int32_t entry = 0;
};

class ChannelRig : public AWgTraceRig
{
public:
    explicit ChannelRig(std::unique_ptr<AWgDesc> descriptor, int32_t channel = 0, int32_t entries = 42)
        : desc(std::move(descriptor)), calibrator(entries), timebase(*desc), setup(*desc, channel),
          conf(*desc), cntrl(*desc, device.GetControl(), calibrator, channel)
    {
        cntrl.AddToLoadLists(device.GetControl());
    }

    int32_t Configure()
    {
        timebase.Update();
        setup.Update();
        conf.PrepareBoardConf(timebase);
        return cntrl.ConfigureForNewSetup(setup, timebase, conf, calibrator);
    }

    std::unique_ptr<AWgDesc> desc;
    FixedCalibrator calibrator;
    AWgTimebaseSetupStd timebase;
    AWgChannelSetupStd setup;
    AWgCommonCntrlStd conf;
    AWgChannelCntrlStd cntrl;
};

std::string DacText(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

} // namespace

TEST(AWgChannelCntrlStd, RegistersOfEveryDacGoOnTheFullSetupInOrder)
{
    ChannelRig rig(AWgDescWith({{AWgDesc::NDACsCh, 2}}), 1);
    rig.Configure();
    const Trace full = rig.Load("GenFullSetup");
    ASSERT_GE(full.size(), 3u + 8u + 3u + 8u);
    EXPECT_EQ(full[0].substr(0, 6), "W 08A0");
    EXPECT_EQ(full[1].substr(0, 6), "W 08A4");
    EXPECT_EQ(full[2].substr(0, 6), "W 09C0");
    // Controller 2 (channel 1, DAC 0) follows, then DAC 1's three DACs.
    EXPECT_EQ(full[3].substr(0, 6), "W 0580");
    EXPECT_EQ(full[11].substr(0, 6), "W 09E0");
    EXPECT_EQ(full[12].substr(0, 6), "W 09E4");
    EXPECT_EQ(full[13].substr(0, 6), "W 09E8");
    EXPECT_EQ(full[14].substr(0, 6), "W 05C0");
    EXPECT_EQ(rig.Read("GenCalibrationRead"), (Trace{"R 08A8 = 00000000"}));
    EXPECT_EQ(&rig.cntrl.GetMemoryCntrl(1), &rig.cntrl.GetMemoryCntrl(1));
    EXPECT_EQ(rig.cntrl.GetMemoryCntrl(1).GetAddress(AWgTOR366::Reset), 0x5C0u);
}

TEST(AWgChannelCntrlStd, DacCodesFromTheEntryAndTheAcGain)
{
    ChannelRig rig(AWgDescWith({{AWgDesc::Coupl, 24}, {AWgDesc::VarGain, 1}}));
    rig.calibrator.entry = 5;
    rig.cntrl.GetEntry(5)->offsetCode = 100;
    rig.cntrl.GetEntry(5)->gainCode = 77;
    rig.setup.SetCoupling(3);
    rig.Configure();
    const Trace dc = rig.Load("GenFullSetup");
    EXPECT_EQ(TestTraceDevice::WrittenTo(dc, 0x884), DacText(100u << 20));
    EXPECT_EQ(TestTraceDevice::WrittenTo(dc, 0x980), DacText(77u << 20));
    for (auto [gain, code] : {std::pair{1.4, 0u}, {0.6, 255u}, {1.0, 128u}}) {
        rig.setup.SetCoupling(4);
        rig.setup.SetFullScale(rig.setup.ConvertFullScaleToVolts(22) * gain);
        rig.Configure();
        EXPECT_EQ(TestTraceDevice::WrittenTo(rig.Load("GenFullSetup"), 0x980), DacText(code << 20)) << gain;
    }
}

TEST(AWgChannelCntrlStd, SwitchingTheOutputSettlesOnce)
{
    ChannelRig rig(MakeAWgDesc("NF866"));
    EXPECT_EQ(rig.Configure(), AWgChannelCntrlStd::SwitchSettling);
    EXPECT_EQ(TestTraceDevice::WrittenTo(rig.Load("GenFullSetup"), 0x880), "00010000");
    EXPECT_EQ(rig.Configure(), AWgChannelCntrlStd::DacSettling);
    rig.setup.SetCalibration(true);
    EXPECT_EQ(rig.Configure(), AWgChannelCntrlStd::SwitchSettling);
    EXPECT_EQ(TestTraceDevice::WrittenTo(rig.Load("GenFullSetup"), 0x880), "00000000");
    EXPECT_EQ(rig.Configure(), AWgChannelCntrlStd::DacSettling);
}

// After a load the module refused, the output relay may never have
// switched: coded again, the output asks its settling again until a load
// goes through.
TEST(AWgChannelCntrlStd, TheOutputOfALoadTheModuleRefusedSettlesAgain)
{
    ChannelRig rig(MakeAWgDesc("NF866"));
    EXPECT_EQ(rig.Configure(), AWgChannelCntrlStd::SwitchSettling);
    EXPECT_EQ(AfterARefusedLoad(
                  rig.device, [&rig] { return rig.Configure(); }, "GenFullSetup"),
              (std::pair{AWgChannelCntrlStd::SwitchSettling, AWgChannelCntrlStd::DacSettling}));
}

TEST(AWgChannelCntrlStd, CorrectionsStayWithinTheCodes)
{
    ChannelRig rig(MakeAWgDesc("NF866"));
    AWgChannelCal& entry = *rig.cntrl.GetEntry(3);
    rig.cntrl.CorrectOffset(3, 22, 0.01);
    EXPECT_EQ(entry.offsetCode, 128 - 51);
    rig.cntrl.CorrectFixGain(3, 1.1);
    EXPECT_EQ(entry.gainCode, 128 + 32);
    entry.offsetCode = 3;
    rig.cntrl.CorrectOffset(3, 22, 0.01);
    EXPECT_EQ(entry.offsetCode, 0);
    rig.cntrl.CorrectOffset(3, 22, -1.0);
    EXPECT_EQ(entry.offsetCode, 255);
    rig.cntrl.CorrectFixGain(3, 10.0);
    EXPECT_EQ(entry.gainCode, 255);
    EXPECT_EQ(rig.cntrl.GetEntry(42), nullptr);
    EXPECT_EQ(rig.cntrl.GetEntry(-1), nullptr);
    rig.cntrl.CorrectOffset(42, 22, 0.01);
    EXPECT_EQ(AWgChannelCntrlA::ClipDAC(-5, 256), 0);
    EXPECT_EQ(AWgChannelCntrlA::ClipDAC(300, 256), 255);
}

TEST(AWgChannelCntrlStd, EntryOutsideTheTableCodesTheInitialValues)
{
    ChannelRig rig(MakeAWgDesc("NF866"), 0, 0);
    rig.calibrator.entry = 7;
    rig.Configure();
    const Trace full = rig.Load("GenFullSetup");
    EXPECT_EQ(TestTraceDevice::WrittenTo(full, 0x884), DacText(128u << 20));
}

TEST(AWgChannelCntrlStd, OutputLevelIsTwelveSignedBits)
{
    ChannelRig rig(MakeAWgDesc("NF866"));
    for (auto [word, level] : {std::pair{0x0FFF0000u, -1},
                               {0x07FF0000u, 2047},
                               {0x08000000u, -2048},
                               {0x08880000u, -1912},
                               {0xF000FFFFu, 0}}) {
        rig.device.Script(0x888, {word});
        rig.Read("GenCalibrationRead");
        EXPECT_EQ(rig.cntrl.ReadOutputLevel(), level) << std::hex << word;
    }
}

TEST(AWgChannelCntrlStd, ForcedTriggerAndReloadReachTheControllers)
{
    ChannelRig rig(AWgDescWith({{AWgDesc::NDACsCh, 2}}));
    rig.timebase.SetGenMode(2);
    rig.Configure();
    rig.Load("GenFullSetup");
    rig.cntrl.ForcedTriggerSet();
    EXPECT_EQ(rig.Load("GenForcedTrigger"), (Trace{"W 0500 000C6018", "W 0540 000C6010"}));
    rig.cntrl.ConfigureForSetupReload();
    EXPECT_EQ(rig.Load("GenForcedTrigger"), (Trace{"W 0500 000C6010", "W 0540 000C6010"}));
    EXPECT_EQ(rig.cntrl.GetDataDestinationPattern(), 0);
    EXPECT_EQ(rig.cntrl.GetFormattedPortAddress(), 0);
    EXPECT_EQ(rig.cntrl.ReadNbrGeneratedSegments(true, false), 0);
}
