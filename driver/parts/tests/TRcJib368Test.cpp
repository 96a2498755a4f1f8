#include <gtest/gtest.h>

#include "MvStatusCodes.h"
#include "TRcCalIntTrigIndex.h"
#include "TRcCalibratorTrigger.h"
#include "TRcChanConf.h"
#include "TRcJib368.h"
#include "ChannelTestRig.h"
#include "TestRefusedLoad.h"

namespace jib368_test {

using Trace = std::vector<std::string>;

// The chip's input at 0x800 on a channel of front-end kind 4 (50 Ohm and
// 1 MOhm), its lists in place.
class JibRig : public ChannelTestRig
{
public:
    explicit JibRig(TRcChanDesc::FrontEndType kind = 4)
        : ChannelTestRig(kind), jib(parts, calParts, timers, calDesc, "jib", 0, 0, 0, 0, 0,
                                    TRcCal::IdJib368_00_CalTrigger, "Ch0", 0x800, &device.GetControl())
    {
        jib.AddToLoadLists(&device.GetControl());
    }

    TRcJib368 jib;
};

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

TEST(TRcJib368, TheAmplifierTakesGainRangeBandwidthAndTriggerCoupling)
{
    JibRig rig;
    struct Case
    {
        MvFixedFS fullScale;
        MvBandWidthLimit bwLimit;
        int32_t coupling;
        uint32_t word;
    };
    for (const Case& c : {Case{13, 0, 0, 0x00000000}, Case{15, 2, 0, 0x00090000}, Case{22, 3, 0, 0x00110000},
                          Case{29, 1, 0, 0x00190000}, Case{17, 4, 0, 0x001A0000}, Case{24, 5, 0, 0x00020000},
                          Case{31, 0, 2, 0x01020000}, Case{20, 0, 1, 0x02040000}, Case{21, 0, 4, 0x00040000},
                          Case{34, 0, 3, 0x00040000}}) {
        HW_ListExec list("amp");
        rig.jib.CodeAmpRegister(&list, c.bwLimit, c.fullScale, c.coupling, rig.chanDesc, rig.conf);
        EXPECT_EQ(rig.Executed(list), Trace{"W 0800 " + Hex(c.word)}) << c.fullScale;
    }
    // A calibration signal on the front end takes the calibration path.
    rig.conf.AddCalFlag(MvCalGenOnDelay_High);
    rig.desc.values.hasCalSignalInFe = true;
    const TRcChanDesc withSignal(rig.desc, rig.desc, nullptr, 0, 1, -1, 4);
    rig.jib.CodeAmpRegister(nullptr, 2, 22, 0, withSignal, rig.conf);
    EXPECT_EQ(rig.Loaded("FullSetup", 0x800), "00210000");
    rig.jib.CodeAmpRegister(nullptr, 2, 22, 0, rig.chanDesc, rig.conf);
    EXPECT_EQ(rig.Loaded("FullSetup", 0x800), "00090000");
}

TEST(TRcJib368, ChangingTheTriggersACCouplingAsksSettling)
{
    JibRig rig;
    HW_ListExec list("amp");
    EXPECT_EQ(rig.jib.CodeAmpRegister(&list, 0, 22, 1, rig.chanDesc, rig.conf).Get(), 30000u);
    EXPECT_EQ(list.GetSettling().Get(), 30000u);
    rig.Executed(list);
    EXPECT_EQ(rig.jib.CodeAmpRegister(nullptr, 3, 24, 1, rig.chanDesc, rig.conf).Get(), 0u);
    EXPECT_EQ(rig.jib.CodeAmpRegister(nullptr, 3, 24, 2, rig.chanDesc, rig.conf).Get(), 30000u);
}

TEST(TRcJib368, TheOffsetDacCodeIsCentredScaledAndLimited)
{
    JibRig rig;
    rig.Select(1, 2, 1.0);
    struct Case
    {
        double offset;
        double attenuation;
        int32_t delta;
        uint32_t word;
    };
    for (const Case& c :
         {Case{0.0, 1.0, 0, 0x80000000}, Case{0.0, 1.0, -5, 0x7FFB0000}, Case{1.25, 1.0, 0, 0x40000000},
          Case{2.5, 2.0, 0, 0x40000000}, Case{3.0, 1.0, 0, 0x00000000}, Case{-3.0, 1.0, 0, 0xFFFF0000}}) {
        rig.setupList.SetAttrDouble(rig.chanDesc.GetUserChanNbr(), "chOffset", c.offset, false);
        rig.setup.SetOffsetRange(22, 5.0);
        rig.setup.Update();
        ASSERT_DOUBLE_EQ(rig.setup.GetOffset(), c.offset);
        EXPECT_EQ(
            rig.jib.CodeOffset(nullptr, rig.setup, rig.chanDesc, rig.conf, c.attenuation, c.delta).Get(), 0u);
        EXPECT_EQ(rig.Loaded("FullSetup", 0x810), Hex(c.word)) << c.offset;
        EXPECT_TRUE(rig.jib.GetIsOffsetChanged() == false);
    }
    rig.jib.CodeOffset(nullptr, rig.setup, rig.chanDesc, rig.conf, 10.0, 0);
    EXPECT_TRUE(rig.jib.GetIsOffsetChanged());

    // The reserved front ends have no offset DAC.
    for (const TRcChanDesc::FrontEndType kind : {9, 10}) {
        const TRcChanDesc reserved(rig.desc, rig.desc, nullptr, 0, 1, -1, kind);
        rig.jib.CodeOffset(nullptr, rig.setup, reserved, rig.conf, 1.0, 7);
        EXPECT_EQ(rig.Loaded("FullSetup", 0x810), "00000000") << kind;
    }
}

// After a load the module refused, the offset DAC may still hold its former
// code: the same offset coded again counts as a change, until a load goes
// through.
TEST(TRcJib368, AnOffsetOfALoadTheModuleRefusedCountsAsChangedAgain)
{
    JibRig rig;
    rig.Select(1, 2, 1.0);
    const auto code = [&rig] {
        rig.jib.CodeOffset(nullptr, rig.setup, rig.chanDesc, rig.conf, 1.0, 0);
        return rig.jib.GetIsOffsetChanged();
    };
    EXPECT_TRUE(code());
    EXPECT_EQ(AfterARefusedLoad(rig.device, code), (std::pair{true, false}));
}

TEST(TRcJib368, TheCouplingWordAndItsSettling)
{
    JibRig rig;
    struct Case
    {
        const char* what;
        int32_t coupling;
        int32_t impedance;
        double attenuation;
        uint32_t word;
        uint32_t settling;
    };
    for (const Case& c :
         {Case{"DC 1M", 1, 1, 1.0, 0x04000000, 5000}, Case{"AC 1M", 2, 1, 1.0, 0x00000000, 100000},
          Case{"DC 1M again", 1, 1, 1.0, 0x04000000, 5000}, Case{"DC 1M x10", 1, 1, 10.0, 0x06000000, 5000},
          Case{"DC 1M x100", 1, 1, 100.0, 0x0C000000, 100000},
          Case{"DC 50", 1, 2, 100.0, 0x1C000000, 100000}}) {
        SCOPED_TRACE(c.what);
        rig.Select(c.coupling, c.impedance, 1.0);
        HW_ListExec list("coupling");
        EXPECT_EQ(rig.jib.CodeChanCoupl(&list, c.attenuation, rig.setup, rig.conf, rig.chanDesc).Get(),
                  c.settling);
        EXPECT_EQ(rig.Executed(list), Trace{"W 080C " + Hex(c.word)});
    }
    // A grounded input, on a front end that offers the ground.
    rig.desc.values.coupling = 0x1F;
    const TRcChanDesc groundable(rig.desc, rig.desc, nullptr, 0, 1, -1);
    UTlAttrList groundList(1);
    TRcChannelSetup grounded(groundList, groundable, ChannelTestRig::Publish);
    groundList.SetAttrLong(groundable.GetUserChanNbr(), "chCoupling", 0, false);
    grounded.Update();
    ASSERT_EQ(grounded.GetCoupling(), 0);
    HW_ListExec groundedList("ground");
    EXPECT_EQ(rig.jib.CodeChanCoupl(&groundedList, 100.0, grounded, rig.conf, groundable).Get(), 100000u);
    EXPECT_EQ(rig.Executed(groundedList), Trace{"W 080C 1B000000"});

    // The calibration routing, the calibration states.
    rig.Select(1, 1, 1.0);
    rig.setup.SetCalState(2);
    rig.conf.AddCalFlag(MvCalGenOnDelay);
    rig.desc.values.hasCalSignalInFe = true;
    const TRcChanDesc withSignal(rig.desc, rig.desc, nullptr, 0, 1, -1, 4);
    rig.jib.CodeChanCoupl(nullptr, 1.0, rig.setup, rig.conf, withSignal);
    EXPECT_EQ(rig.Loaded("FullSetup", 0x80C), "C5000000");
    rig.jib.CodeChanCoupl(nullptr, 1.0, rig.setup, rig.conf, rig.chanDesc);
    EXPECT_EQ(rig.Loaded("FullSetup", 0x80C), "85000000");

    // The safe 1 MOhm switch clears the impedance of the word loaded.
    rig.device.TakeTrace();
    rig.Select(1, 2, 1.0);
    rig.setup.SetCalState(0);
    rig.jib.CodeChanCoupl(nullptr, 1.0, rig.setup, rig.conf, rig.chanDesc);
    EXPECT_EQ(rig.Loaded("FullSetup", 0x80C), "14000000");
    EXPECT_EQ(rig.jib.SwitchToSafe1MOhm().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(), Trace{"W 080C 04000000"});
    rig.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(rig.jib.SwitchToSafe1MOhm().GetCode(), MORVANE_ERROR_IO_WRITE);
}

// After a load the module refused, the AC relay of the trigger and the
// coupling, attenuator and impedance relays may never have switched: coded
// again, the amplifier asks its settling again and the coupling word the
// longest of its relays', until a load goes through.
TEST(TRcJib368, WordsOfALoadTheModuleRefusedAskTheirSettlingAgain)
{
    JibRig rig;
    rig.Select(1, 1, 1.0);
    using Settling = std::vector<uint32_t>;
    const auto code = [&rig] {
        return Settling{rig.jib.CodeAmpRegister(nullptr, 0, 22, 1, rig.chanDesc, rig.conf).Get(),
                        rig.jib.CodeChanCoupl(nullptr, 1.0, rig.setup, rig.conf, rig.chanDesc).Get()};
    };
    EXPECT_EQ(code(), (Settling{30000, 5000}));
    EXPECT_EQ(AfterARefusedLoad(rig.device, code), (std::pair{Settling{30000, 100000}, Settling{0, 0}}));
}

TEST(TRcJib368, TriggerModeAndRawLevels)
{
    JibRig rig;
    for (const auto& [slope, word] : {std::pair{0, "14120000"},
                                      {1, "14120000"},
                                      {2, "17120000"},
                                      {3, "17120000"},
                                      {4, "16120000"},
                                      {5, "56120000"}}) {
        rig.jib.CodeTrigMode(nullptr, slope, 0x312, true);
        EXPECT_EQ(rig.Loaded("FullSetup", 0x808), word) << slope;
    }
    rig.jib.CodeTrigMode(nullptr, 0, 0, false);
    EXPECT_EQ(rig.Loaded("FullSetup", 0x808), "10000000");

    EXPECT_EQ(rig.Loaded("TrigLevel", 0x804), "80800000");
    EXPECT_EQ(rig.jib.SetRawTrigLevel(300, 1)->RequestedVal(), 0xFFFF0000u);
    EXPECT_EQ(rig.jib.SetRawTrigLevel(-5, 0)->RequestedVal(), 0u);
    EXPECT_EQ(rig.jib.SetRawTrigLevel(0x42, 7)->RequestedVal(), 0u);
    EXPECT_EQ(rig.jib.SetRawTrigLevel(0x42, 0)->RequestedVal(), 0x00420000u);
}

TEST(TRcJib368, TriggerLevelsFromTheInputsCalibrationWithWindowsAndTheAttenuatorCorrection)
{
    JibRig rig;
    const auto level = [&](const TRcCalIntTrigIndex& comp0, const TRcCalIntTrigIndex& comp1, int32_t slope,
                           double level0, double level1, double correction) {
        rig.jib.CodeTrigLevel(nullptr, comp0, comp1, slope, level0, level1, correction);
        return rig.Loaded("TrigLevel", 0x804);
    };
    // No calibration: offset 128, gain 1.75.
    const TRcCalIntTrigIndex comp0(0, 1, 22, 0, 0, 0, 0);
    const TRcCalIntTrigIndex comp1(0, 1, 22, 0, 0, 1, 0);
    EXPECT_EQ(level(comp0, comp1, 0, 10.0, -10.0, 0.5), "6E910000");
    // A window takes the higher level on comparator 0.
    EXPECT_EQ(level(comp0, comp1, 2, -10.0, 10.0, 1.0), "6E910000");
    EXPECT_EQ(level(comp0, comp1, 0, 200.0, -200.0, 1.0), "00FF0000");
    // 50 Ohm from 1 V on divides the levels by the correction.
    const TRcCalIntTrigIndex fifty0(0, 0, 24, 0, 0, 0, 0);
    const TRcCalIntTrigIndex fifty1(0, 0, 24, 0, 0, 1, 0);
    EXPECT_EQ(level(fifty0, fifty1, 0, 10.0, -10.0, 0.5), "5DA30000");
    const TRcCalIntTrigIndex small0(0, 0, 20, 0, 0, 0, 0);
    EXPECT_EQ(level(small0, fifty1, 0, 10.0, -10.0, 0.5), "6E910000");

    // Calibrated comparators; comparator 1 of a window takes its second
    // origin.
    rig.calDesc.values.internalTrigger = 0;
    rig.jib.GetIntTrigMap().GetIntTrig(comp0);
    rig.jib.GetIntTrigMap().GetIntTrig(comp1);
    EXPECT_EQ(level(comp0, comp1, 0, 10.0, -10.0, 1.0), "57890000");
    EXPECT_EQ(level(comp0, comp1, 3, 10.0, -10.0, 1.0), "57990000");
}

TEST(TRcJib368, CalibrationTestsOfTheUntestedFullScalesAreRefused)
{
    for (MvFixedFS fullScale = 0; fullScale < 42; ++fullScale) {
        EXPECT_EQ(TRcJib368::IsFSAcceptedForTrigCal(0, fullScale), fullScale == 20) << fullScale;
        EXPECT_EQ(TRcJib368::IsFSAcceptedForTrigCal(1, fullScale),
                  fullScale == 20 || fullScale == 27 || fullScale == 34)
            << fullScale;
        EXPECT_FALSE(TRcJib368::IsFSAcceptedForTrigCal(2, fullScale));
    }
    JibRig rig;
    TRcChanConf conf;
    conf.intChan = 0;
    int32_t code = 0;
    double gain = 0.0;
    EXPECT_EQ(rig.jib.TestCalParam(conf, 6, 0, 0, 0, 0, 0, 0, &code, &gain, nullptr).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    rig.Select(1, 2, 1.0);
    EXPECT_EQ(rig.jib.TestCalParam(conf, 6, 27, 0, 0, 0, 0, 0, &code, &gain, &rig.setup).GetCode(),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    EXPECT_EQ(rig.jib.TestCalParam(conf, 6, 0, 0, 0, 0, 1, 0, &code, &gain, &rig.setup).GetCode(),
              VI_SUCCESS);
    EXPECT_DOUBLE_EQ(gain, 1.75);
    EXPECT_NE(rig.jib.GetIntTrigMap().Get(TRcCalIntTrigIndex(0, 0, 20, 0, 0, 1, 0)), nullptr);
    rig.Select(1, 1, 5.0);
    EXPECT_EQ(rig.jib.TestCalParam(conf, 7, 27, 0, 0, 0, 0, 0, &code, &gain, &rig.setup).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(code, 128);
    EXPECT_EQ(rig.calParts.Get(TRcCal::IdJib368_00_CalTrigger), &rig.jib.GetIntTrigMap());
}

} // namespace jib368_test
