#include <gtest/gtest.h>

#include "FailingAllocationsScope.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalExtTrigIndex.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanConf.h"
#include "TRcExtTriggerCntrlJIB368.h"
#include "TriggerTestRig.h"

namespace ext_trigger_test {

using Trace = std::vector<std::string>;
using ExtRig = TriggerTestRig<TRcExtTriggerCntrlJIB368>;

TEST(TRcExtTriggerCntrlJIB368, TheAmplifierTakesFullScaleBandwidthAndCouplingAndACAsksSettling)
{
    struct Case
    {
        double volts;
        int32_t bwLimit;
        int32_t coupling;
        int32_t impedance;
        const char* word;
        uint32_t settling;
    };
    ExtRig rig;
    rig.Make();
    TRcChannelSetup& input = rig.ChannelAt(-1, 0.5);
    TestTriggerSource& source = rig.Source(-1);
    const double hertz[] = {0, 25e6, 700e6, 200e6, 20e6, 35e6};
    for (const Case& c : {Case{0.5, 0, 1, 1, "00000000", 0}, Case{1.0, 2, 1, 1, "00090000", 0},
                          Case{2.0, 3, 2, 1, "02120000", 30000}, Case{5.0, 4, 3, 1, "011C0000", 30000},
                          Case{5.0, 4, 2, 1, "021C0000", 30000}, Case{1.0, 0, 2, 1, "02010000", 0}}) {
        SCOPED_TRACE(c.word);
        rig.setupList.SetAttrDouble(-2, "chFullScale", c.volts, false);
        rig.setupList.SetAttrDouble(-2, "chBandwidthLimit", hertz[c.bwLimit], false);
        input.Update();
        ASSERT_EQ(input.GetBandWidthLimit(), c.bwLimit);
        source.m_trigCoupling = c.coupling;
        source.m_trigImpedance = c.impedance;
        uint32_t settling = 0;
        EXPECT_EQ(rig.Line(rig.Coded(&settling), 0xA20), c.word);
        EXPECT_EQ(settling, c.settling);
    }
}

// After a load the module refused, the AC relay may never have switched:
// coded again, the amplifier word asks the relay's settling again.
TEST(TRcExtTriggerCntrlJIB368, TheAmplifierOfALoadTheModuleRefusedAsksItsSettlingAgain)
{
    ExtRig rig;
    TRcExtTriggerCntrlJIB368& cntrl = rig.Make();
    rig.ChannelAt(-1, 1.0);
    TestTriggerSource& source = rig.Current(-1);
    source.m_trigCoupling = 2;
    source.m_trigImpedance = 1;
    HW_Control& control = rig.device.GetControl();
    const auto settling = [&] {
        return cntrl.ConfigureForNewSetup(nullptr, *rig.setup, nullptr, rig.setup->conf).Get();
    };
    EXPECT_EQ(settling(), 30000u);
    rig.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(control.Load("FullSetup"), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(settling(), 30000u);
    EXPECT_EQ(control.Load("FullSetup"), VI_SUCCESS);
    EXPECT_EQ(settling(), 0u);
}

TEST(TRcExtTriggerCntrlJIB368, ComparatorLevelsFromTheExternalCalibrationWithWindowsOrdered)
{
    ExtRig rig;
    rig.Make();
    rig.ChannelAt(-1, 5.0);
    TestTriggerSource& source = rig.Current(-1);
    source.m_trigSlope = 2;
    source.m_trigLevel = 100.0;
    source.m_trigLevel2 = 300.0;
    source.m_trigHysteresis = 0x1234;
    Trace trace = rig.Coded();
    // Gain 38 codes per volt at 5 V; the higher level goes to comparator 0.
    EXPECT_EQ(rig.Line(trace, 0xA24), "838B0000");
    EXPECT_EQ(rig.Line(trace, 0xA28), "17340000");
    EXPECT_NE(rig.cntrl->GetExtTrigCal().Get(TRcCalExtTrigIndex(27, 1, 0)), nullptr);

    // Comparator 1 keeps the origin of the comparator-0 calibration.
    TRcCalibratorTrigger* second = rig.cntrl->GetExtTrigCal().GetExtTrig(TRcCalExtTrigIndex(27, 1, 0));
    second->SetGain(76.0);
    source.m_trigSlope = 0;
    source.m_trigHysteresis = 3;
    trace = rig.Coded();
    EXPECT_EQ(rig.Line(trace, 0xA24), "96830000");
    EXPECT_EQ(rig.Line(trace, 0xA28), "14030000");
    for (const auto& [slope, mode] : {std::pair{3, "17030000"}, {4, "16030000"}, {5, "56030000"}}) {
        source.m_trigSlope = slope;
        EXPECT_EQ(rig.Line(rig.Coded(), 0xA28), mode) << slope;
    }
    // Only the first external input sets the pattern bit of the mode.
    rig.Current(0);
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA28), "52030000");
}

TEST(TRcExtTriggerCntrlJIB368, OffsetCalibrationStateInputSettingAndHoldOff)
{
    ExtRig rig;
    // Holds off for longer than 16 bits of steps.
    rig.desc.values.triggerType = 2;
    rig.Make();
    TRcChannelSetup& input = rig.ChannelAt(-1, 1.0);
    // The calibration's range of offsets.
    input.SetOffsetRange(22, 5.0);
    struct Case
    {
        double volts;
        const char* dac;
    };
    for (const Case& c :
         {Case{0.0, "38000000"}, Case{1.0, "04C00000"}, Case{-3.0, "0FF00000"}, Case{2.6, "00000000"}}) {
        rig.setupList.SetAttrDouble(-2, "chOffset", c.volts, false);
        input.Update();
        ASSERT_DOUBLE_EQ(input.GetOffset(), c.volts);
        EXPECT_EQ(rig.Line(rig.Coded(), 0xA30), c.dac) << c.volts;
    }
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA2C), "00000000");
    input.SetCalState(1);
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA2C), "01000000");

    EXPECT_EQ(rig.Line(rig.Coded(), 0xA00), "00000000");
    rig.Current(-2);
    rig.setup->support.AddControlIO(9, 3).m_qual1 = 1;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA00), "00600000");

    rig.setup->conf.values.holdOffByTimeResolution = 1e-7;
    rig.setup->tb->SetTrigHoldByTimeValue(74565e-7);
    ASSERT_LE(rig.setup->Update().GetSeverity(), 1);
    ASSERT_EQ(rig.setup->tb->GetTrigHoldByTimeCount(), 74565u);
    Trace trace = rig.Coded();
    EXPECT_EQ(rig.Line(trace, 0x358), "00000000");
    rig.setup->trigger.m_trigClass = 2;
    trace = rig.Coded();
    EXPECT_EQ(rig.Line(trace, 0x358), "23450000");
    EXPECT_EQ(rig.Line(trace, 0x354), "00010000");
    EXPECT_EQ(rig.Line(trace, 0x350), "00000000");
    EXPECT_EQ(rig.Line(trace, 0xA08), "01000000");
}

TEST(TRcExtTriggerCntrlJIB368, TriggerUsageTakesTheFirstRuleThatMatches)
{
    ExtRig rig;
    EXPECT_EQ(rig.UsageSequence(), (Trace{"00000000", "00010000", "00020000", "00040000"}));
}

TEST(TRcExtTriggerCntrlJIB368, TheCPLDAnswersOneReadLateAndAFailedReadAnswersMinusOne)
{
    ExtRig rig;
    TRcExtTriggerCntrlJIB368& cntrl = rig.Make();
    rig.device.TakeTrace();
    rig.device.Script(0xA3C, {0, 0x1F2A0000});
    rig.device.Script(0xA2C, {0, 0xC3810000});
    EXPECT_EQ(cntrl.GetCPLDInfo(0), 0x2A);
    EXPECT_EQ(rig.device.TakeTrace(),
              (Trace{"R 0A3C = 00000000", "wait 30", "R 0A3C = 1F2A0000", "wait 30"}));
    EXPECT_EQ(cntrl.GetCPLDInfo(1), 0x1F);
    EXPECT_EQ(cntrl.GetCPLDInfo(4), 0x81);
    EXPECT_EQ(cntrl.GetCPLDInfo(5), 0xC3);
    rig.device.TakeTrace();
    for (const int32_t item : {2, 3, 6, -1}) {
        EXPECT_EQ(cntrl.GetCPLDInfo(item), -1) << item;
    }
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.GetCPLDInfo(0), -1);
    EXPECT_EQ(cntrl.GetCPLDReg(nullptr), 0u);

    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(),
              (Trace{"R 0A3C = 1F2A0000", "wait 30", "R 0A3C = 1F2A0000", "wait 30"}));
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), MORVANE_ERROR_IO_READ);
}

TEST(TRcExtTriggerCntrlJIB368, RawLevelsReplaceTheWholeComparatorWord)
{
    ExtRig rig;
    TRcExtTriggerCntrlJIB368& cntrl = rig.Make();
    HW_RegisterA* levels = cntrl.SetRawTrigLevel(300, 1);
    EXPECT_EQ(levels->RequestedVal(), 0xFFFF0000u);
    cntrl.SetRawTrigLevel(-5, 0);
    EXPECT_EQ(levels->RequestedVal(), 0u);
    cntrl.SetRawTrigLevel(0x40, 0);
    EXPECT_EQ(levels->RequestedVal(), 0x00400000u);
    cntrl.SetRawTrigLevel(0x40, 2);
    EXPECT_EQ(levels->RequestedVal(), 0x00400000u);
    EXPECT_EQ(rig.device.GetControl().GetList("TrigLevel")->front(), levels);
    rig.device.TakeTrace();
    rig.device.GetControl().Load("FullSetup");
    EXPECT_EQ(rig.device.TakeTrace().size(), 10u);
}

TEST(TRcExtTriggerCntrlJIB368, TheExternalCalibrationIsAPartOfTheBoardListedWhileTheControllerLives)
{
    ExtRig rig;
    TRcExtTriggerCntrlJIB368& cntrl = rig.Make();
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdTrigExt1_CalTrigger), &cntrl);
    for (MvFixedFS fullScale = 0; fullScale < 42; ++fullScale) {
        const bool accepted = fullScale == 20 || fullScale == 22 || fullScale == 24 || fullScale == 27;
        EXPECT_EQ(TRcExtTriggerCntrlJIB368::IsFSAccepted(fullScale), accepted) << fullScale;
    }
    EXPECT_FALSE(TRcExtTriggerCntrlJIB368::IsFSAccepted(-1));
    TRcCalBinFileBufferOut out;
    EXPECT_EQ(cntrl.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_EQ(out.GetLength(), 0u);
    const TRcChanConf conf;
    int32_t code = 0;
    double gain = 0.0;
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 21, 0, 0, 0, 0, 0, &code, &gain).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 22, 0, 0, 0, 1, 0, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(gain, 190.0);
    EXPECT_EQ(cntrl.TestCalParam(conf, 9, 22, 0, 0, 0, 1, 1, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    // The calibrators the reads made are saved, each framed by the part's
    // identity around its key and record.
    EXPECT_EQ(cntrl.CalSaveTo(out).GetCode(), VI_SUCCESS);
    EXPECT_GT(out.GetLength(), 0u);
    EXPECT_EQ(out.GetLength() % (1u + 12u + 26u + 1u), 0u);
    rig.cntrl.reset();
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdTrigExt1_CalTrigger), nullptr);
}

// A controller whose making runs out of memory, whichever allocation fails,
// leaves no entry of its own in the board's calibration list: no destructor
// runs for it, and the list kept pointing at a part that was gone, which
// the board's next calibration save or load reached.
TEST(TRcExtTriggerCntrlJIB368, AControllerMadeInPartOutOfMemoryLeavesTheCalibrationListWithoutIt)
{
    ExtRig rig;
    rig.Make();
    rig.cntrl.reset();
    const auto make = [&rig] {
        return std::make_unique<TRcExtTriggerCntrlJIB368>(rig.parts, rig.calParts, rig.timers, rig.calDesc,
                                                          rig.desc, rig.desc, *rig.trigIn, *rig.trigIn2,
                                                          &rig.device.GetControl());
    };
    for (long number = 1;; ++number) {
        std::unique_ptr<TRcExtTriggerCntrlJIB368> made;
        {
            const failing_allocations::FailingAllocations failing(number);
            try {
                made = make();
            } catch (const std::bad_alloc&) {
            }
        }
        // Null while the controller is not made.
        EXPECT_EQ(rig.calParts.Get(TRcCal::IdTrigExt1_CalTrigger), made.get()) << "allocation " << number;
        if (made) {
            break;
        }
    }
}

} // namespace ext_trigger_test
