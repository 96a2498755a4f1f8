#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "TRcCalIntTrigIndex.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanConf.h"
#include "TRcTriggerCntrlStd.h"
#include "TestCalibrator.h"
#include "TriggerTestRig.h"

namespace trigger_std_test {

using Trace = std::vector<std::string>;
using StdRig = TriggerTestRig<TRcTriggerCntrlStd>;

TEST(TRcTriggerCntrlStd, TheSourceSettingRoutesTheSourceThatDrivesTheTrigger)
{
    struct Case
    {
        const char* what;
        int32_t source;
        int32_t combination;
        TRcDescTrigA::TrgCouplAndImp externalCoupling;
        int32_t trigClass;
        bool resync;
        const char* word;
    };
    for (const Case& c : {Case{"external", -1, 0, 0, 0, false, "000E0000"},
                          Case{"external 50 Ohm", -1, 0, 3, 0, false, "000F0000"},
                          Case{"channel 2", 2, 0, 4, 0, false, "00050000"},
                          Case{"channel 3 resync", 3, 0, 0, 0, true, "00260000"},
                          Case{"combined channel 3", 3, 7, 0, 0, false, "000C0000"},
                          Case{"combined external", -1, 8, 0, 0, false, "000E0000"},
                          Case{"tv", -1, 0, 0, 1, false, "000C0000"},
                          Case{"second external", -2, 0, 0, 0, false, "000C0000"}}) {
        SCOPED_TRACE(c.what);
        StdRig rig;
        rig.desc.values.chanCombination = c.combination;
        rig.Make();
        rig.Current(c.source);
        rig.Source(-1).m_trigCoupling = c.externalCoupling == 4 ? 2 : 1;
        rig.Source(-1).m_trigImpedance = c.externalCoupling >= 3 ? 2 : 1;
        rig.Source(-1).m_hasBothImpedances = true;
        rig.Source(-1).m_isTvCapable = true;
        rig.setup->trigger.m_trigClass = c.trigClass;
        if (c.resync) {
            rig.setup->support.AddControlIO(9, 3).m_qual1 = 1;
        }
        EXPECT_EQ(rig.Line(rig.Coded(), 0xA00), c.word);
    }
}

TEST(TRcTriggerCntrlStd, EightBitThresholdsOfTheExternalInputTVAndACCouplings)
{
    struct Case
    {
        int32_t source;
        double level;
        int32_t coupling;
        int32_t trigClass;
        const char* word;
    };
    for (const Case& c : {Case{-1, 0.0, 1, 0, "08000000"}, Case{-1, 3750.0, 1, 0, "0FF00000"},
                          Case{-1, 3800.0, 1, 0, "0FF00000"}, Case{-1, -3751.0, 1, 0, "00000000"},
                          Case{-1, 500.0, 2, 0, "30000000"}, Case{-1, 500.0, 1, 1, "0A600000"}}) {
        SCOPED_TRACE(c.level);
        StdRig rig;
        rig.Make();
        TestTriggerSource& source = rig.Current(c.source);
        source.m_trigLevel = c.level;
        source.m_trigCoupling = c.coupling;
        source.m_isTvCapable = true;
        rig.setup->trigger.m_trigClass = c.trigClass;
        EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), c.word);
    }
}

TEST(TRcTriggerCntrlStd, AChannelsThresholdTakesItsInternalTriggerCalibration)
{
    StdRig rig;
    rig.calDesc.values.internalTrigger = 0;
    rig.Make();
    rig.ChannelAt(1, 1.0);
    TestTriggerSource& source = rig.Current(1);
    source.m_trigLevel = 10.0;
    // Without a calibration: gain 1.75 and offset 128.
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "09100000");
    // The calibration of the channel's class at 1 V (1 MOhm, DC).
    rig.cntrl->GetIntTrigCal().GetIntTrig(TRcCalIntTrigIndex(0, 1, 22, 0, 1, 0, 0));
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "08900000");
    source.m_trigSlope = 1;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "09900000");
}

TEST(TRcTriggerCntrlStd, CombinedChannelsTakeTheBoardCalibratorsCorrections)
{
    StdRig rig;
    rig.desc.values.chanCombination = 7;
    rig.Make();
    rig.ChannelAt(2, 2.0);
    TestTriggerSource& channel = rig.Current(2);
    channel.m_trigLevel = 10.0;
    channel.m_trigSlope = 1;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "09100000");
    TestCalibrator calibrator;
    calibrator.trigGain = 3.0;
    calibrator.trigOffset = 100;
    rig.calibrator = &calibrator;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "08200000");
    EXPECT_EQ(calibrator.lastLookup.userChan, 2);
    EXPECT_EQ(calibrator.lastLookup.fullScale, 24);
    EXPECT_EQ(calibrator.lastLookup.slope, 1);

    TestTriggerSource& external = rig.Current(-1);
    external.m_trigLevel = 1000.0;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "07F00000");
    EXPECT_EQ(calibrator.lastLookup.userChan, -1);
    rig.calibrator = nullptr;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), "09B00000");
}

TEST(TRcTriggerCntrlStd, TwelveBitThresholdsOfTriggerType3)
{
    struct Case
    {
        int32_t source;
        double level;
        int32_t coupling;
        const char* word;
    };
    for (const Case& c :
         {Case{-1, 500.0, 1, "C0000000"}, Case{-1, -1000.0, 1, "00000000"}, Case{-1, 1500.0, 1, "FFF00000"},
          Case{-1, 500.0, 2, "80000000"}, Case{0, 100.0, 1, "12F00000"}}) {
        SCOPED_TRACE(c.level);
        StdRig rig;
        rig.desc.values.triggerType = 3;
        rig.desc.values.trigExternalRange = 2000;
        rig.Make();
        TestTriggerSource& source = rig.Current(c.source);
        source.m_trigLevel = c.level;
        source.m_trigCoupling = c.coupling;
        EXPECT_EQ(rig.Line(rig.Coded(), 0xA10), c.word);
    }
    StdRig rangeless;
    rangeless.desc.values.triggerType = 3;
    rangeless.desc.values.trigExternalRange = 0;
    rangeless.Make();
    rangeless.Current(-1).m_trigLevel = 500.0;
    EXPECT_EQ(rangeless.Line(rangeless.Coded(), 0xA10), "80000000");
}

TEST(TRcTriggerCntrlStd, TVLinesAreCodedByStandardAndField)
{
    struct Case
    {
        int32_t standard;
        int32_t field;
        int32_t line;
        uint32_t word;
    };
    const uint32_t base0Odd = 0xC0000000;
    const uint32_t base0Even = 0x80000000;
    const uint32_t base2Odd = 0xD0000000;
    const uint32_t base2Even = 0x90000000;
    const auto lineCode = [](uint32_t line) { return (line & 0x3FF) << 16; };
    for (const Case& c : {Case{0, 1, 1, 0x81410000}, Case{0, 1, 4, base0Odd | 0x70000},
                          Case{0, 1, 312, base0Odd | 0x013E0000}, Case{0, 1, 100, base0Odd | lineCode(105)},
                          Case{0, 2, 315, base0Even | 0x40000}, Case{0, 2, 625, base0Even | 0x013F0000},
                          Case{0, 2, 320, base0Even | lineCode(12)}, Case{2, 1, 3, 0x910E0000},
                          Case{2, 1, 9, base2Odd | 0xB0000}, Case{2, 1, 0, base2Odd | lineCode(3)},
                          Case{2, 2, 2, base2Even | 0x410E0000}, Case{2, 2, 8, base2Even | 0xA0000},
                          Case{2, 2, 100, base2Even | lineCode(103)}, Case{1, 1, 7, 0xC8000000}}) {
        SCOPED_TRACE(c.standard * 10000 + c.field * 1000 + c.line);
        StdRig rig;
        rig.Make();
        TestTriggerSource& source = rig.Current(-1);
        source.m_isTvCapable = true;
        source.m_trigTVstd = c.standard;
        source.m_trigTVfield = c.field;
        source.m_trigTVline = c.line;
        rig.setup->trigger.m_trigClass = 1;
        char word[16];
        std::snprintf(word, sizeof word, "%08X", c.word);
        EXPECT_EQ(rig.Line(rig.Coded(), 0xA1C), word);
    }
    StdRig edge;
    edge.Make();
    edge.Current(-1).m_isTvCapable = true;
    EXPECT_EQ(edge.Line(edge.Coded(), 0xA1C), "00000000");
}

TEST(TRcTriggerCntrlStd, TrigInUsageAndHoldOffFollowTheAcquisitionAndTheClass)
{
    StdRig rig;
    EXPECT_EQ(rig.UsageSequence(), (Trace{"00000000", "00010000", "00020000", "00040000"}));

    rig.setup->conf.values.holdOffByTimeResolution = 1e-7;
    rig.setup->tb->SetTrigHoldByTimeValue(1e-6);
    ASSERT_EQ(rig.setup->Update().GetSeverity(), 0);
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA0C), "00000000");
    rig.setup->trigger.m_trigClass = 2;
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA0C), "000A0000");
    rig.setup->UseTimebase(false);
    EXPECT_EQ(rig.Line(rig.Coded(), 0xA0C), "00000000");
}

TEST(TRcTriggerCntrlStd, RawLevelsLoadListsAndTheCalibrationOfTheInternalTrigger)
{
    StdRig rig;
    rig.desc.values.trigClasses = 0;
    rig.desc.values.triggerType = 1;
    TRcTriggerCntrlStd& cntrl = rig.Make();
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdTrigger_CalTrigger), &cntrl.GetIntTrigCal());
    const HW_Control& control = rig.device.GetControl();
    ASSERT_NE(control.GetList("FullSetup"), nullptr);
    EXPECT_EQ(control.GetList("FullSetup")->size(), 3u);
    HW_RegisterA* threshold = cntrl.SetRawTrigLevel(300, 1);
    ASSERT_EQ(control.GetList("TrigLevel")->size(), 1u);
    EXPECT_EQ(control.GetList("TrigLevel")->front(), threshold);
    rig.device.GetControl().Load("TrigLevel");
    cntrl.SetRawTrigLevel(-5, 0);
    rig.device.GetControl().Load("TrigLevel");
    EXPECT_EQ(rig.device.TakeTrace(), (Trace{"W 0A10 0FF00000", "W 0A10 00000000"}));
    EXPECT_EQ(cntrl.GetCPLDInfo(0), -1);
    EXPECT_EQ(cntrl.RetrieveCPLDValues().GetCode(), VI_SUCCESS);

    TRcChanConf conf;
    conf.intChan = 2;
    conf.path = 0;
    double gain = 0.0;
    int32_t code = 0;
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 24, 0, 0, 0, 0, 0, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(gain, 1.75);
    // The inputs of trigger 0 have 50 Ohm only: DC is read in that class.
    EXPECT_NE(cntrl.GetIntTrigCal().Get(TRcCalIntTrigIndex(0, 0, 24, 0, 2, 0, 0)), nullptr);
    EXPECT_EQ(cntrl.GetIntTrigCal().Get(TRcCalIntTrigIndex(0, 1, 24, 0, 2, 0, 0)), nullptr);
    EXPECT_EQ(cntrl.TestCalParam(conf, 7, 24, 0, 0, 0, 0, 3, &code, &gain).GetCode(), VI_SUCCESS);
    EXPECT_NE(cntrl.GetIntTrigCal().Get(TRcCalIntTrigIndex(0, 0, 24, 0, 2, 0, 3)), nullptr);
    conf.intChan = -1;
    EXPECT_EQ(cntrl.TestCalParam(conf, 6, 24, 0, 0, 0, 0, 0, &code, &gain).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    StdRig other;
    other.desc.values.triggerType = 2;
    conf.intChan = 0;
    EXPECT_EQ(other.Make().TestCalParam(conf, 6, 24, 0, 0, 0, 0, 0, &code, &gain).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
}

} // namespace trigger_std_test
