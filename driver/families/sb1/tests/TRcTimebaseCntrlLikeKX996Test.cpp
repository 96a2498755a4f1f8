#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DDrPartList.h"
#include "DDrSettlingTime.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcKX996ControlsTestDesc.h"
#include "TRcTbSetupFine.h"
#include "TRcTimebaseCntrlLikeKX996.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TestCalibrator.h"
#include "TestIniFile.h"
#include "TestRefusedLoad.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace {

using Trace = std::vector<std::string>;

constexpr uint32_t Kx996TbMainControl6 = 0x314;
constexpr uint32_t Kx996TbDelay = 0xA90;
constexpr uint32_t Kx996TbFenA = 0xA40;
constexpr uint32_t Kx996TbFenB = 0xA44;
constexpr uint32_t Kx996TbPllN = 0xB24;

// A calibrator that asks for one TDC range.
class Kx996TdcCalibrator : public TestCalibrator
{
public:
    int32_t GetTDCRangeToUse(double) const override { return range; }
    int32_t range = 0;
};

// The timebase control of one board on a device that writes its accesses
// down, with the setups of a one-module instrument on a fine timebase.
class Kx996TbRig
{
public:
    Kx996TbRig() { setup = std::make_unique<TestRcInstrSetup>(list, desc, true); }

    TRcTimebaseCntrlLikeKX996& Cntrl()
    {
        if (!cntrl) {
            cntrl = std::make_unique<TRcTimebaseCntrlLikeKX996>(parts, desc, &device.GetControl(), ini);
            cntrl->AddToLoadLists(&device.GetControl());
        }
        return *cntrl;
    }
    void Bus(int32_t clock, int32_t slots)
    {
        setup->zkbus.SetZKBus2Config(TRcZkbus2ConfigStruct{clock, 0, slots});
    }
    void Clock(MvCkState clock, double threshold = 0.0)
    {
        setup->tb->SetClockState(clock, true);
        setup->tb->SetExtClkThreshold(threshold);
        setup->Update();
    }
    void Vco(int32_t adcClockMode, double pllFreq = 200e6, int32_t steps = 0, double step = 250e3)
    {
        TRcVcoSetting setting{};
        setting.scale.adcClockMode = adcClockMode;
        setting.scale.pllFreq = pllFreq;
        setting.vcoSteps = steps;
        setting.vcoStep = step;
        setup->tb->SetPLLFreqAndSparsers(setting);
    }
    // Codes a new setup and loads it; the settling time it asked.
    uint32_t NewSetup(const TRcCalibratorA* calibrator = nullptr)
    {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        const DDrSettlingTime settling =
            Cntrl().ConfigureForNewSetup(nullptr, *setup, setup->conf, calibrator, &required);
        EXPECT_EQ(1, required);
        device.TakeTrace();
        device.GetControl().Load("FullSetup");
        trace = device.TakeTrace();
        return settling.Get();
    }
    // The words the full load wrote to the address, in order.
    Trace Written(uint32_t address) const
    {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "W %04X ", address);
        Trace words;
        for (const std::string& line : trace) {
            if (line.rfind(prefix, 0) == 0) {
                words.push_back(line.substr(7));
            }
        }
        return words;
    }

    TestTraceDevice device;
    Kx996ControlsDesc desc;
    TestIniFile ini;
    UTlAttrList list{1};
    DDrPartList parts;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TRcTimebaseCntrlLikeKX996> cntrl;
    Trace trace;
};

TEST(TRcTimebaseCntrlLikeKX996, ThresholdCodeIsClippedAndForcedHighOnLaterRevisionsOnTheBus)
{
    struct Case
    {
        bool notRevA;
        int32_t busClock;
        MvCkState clock;
        double volts;
        const char* word;
    };
    const Case cases[] = {
        {false, 0, MvCkInternal, 0.0, "08100000"},       {false, 0, MvCkExtContinuous, 1.0, "05C00000"},
        {false, 0, MvCkExtContinuous, -2.0, "0CB00000"}, {false, 0, MvCkExtContinuous, 2.0, "03800000"},
        {false, 2, MvCkInternal, 1.0, "05C00000"},       {true, 2, MvCkExtContinuous, 1.0, "0FF00000"},
        {true, 1, MvCkInternal, 1.0, "0FF00000"},        {true, 1, MvCkExtContinuous, 1.0, "05C00000"},
        {true, 0, MvCkInternal, 1.0, "05C00000"},
    };
    for (const Case& c : cases) {
        Kx996TbRig rig;
        rig.desc.values.notRevA = c.notRevA;
        rig.desc.values.triggerType = 0;
        rig.Bus(c.busClock, 1);
        rig.Clock(c.clock, c.volts);
        rig.NewSetup();
        EXPECT_EQ(Trace{c.word}, rig.Written(0xA38))
            << c.notRevA << " " << c.busClock << " " << c.clock << " " << c.volts;
    }
    Kx996TbRig nearTrigger;
    nearTrigger.desc.values.triggerType = 3;
    nearTrigger.NewSetup();
    EXPECT_EQ(Trace{"08100000"}, nearTrigger.Written(0xA14));
}

TEST(TRcTimebaseCntrlLikeKX996, SyncBusDelayIsOneWordOnRevisionAAndIThenQAfterIt)
{
    struct Case
    {
        bool notRevA;
        int32_t channels;
        int32_t busClock;
        int32_t slots;
        Trace words;
    };
    const Case cases[] = {
        {false, 2, 1, 2, {"005E0000"}},
        {false, 2, 1, 30, {"03FF0000"}},
        {false, 2, 0, 2, {"04000000"}},
        {true, 2, 1, 2, {"205E0000", "121E0000"}},
        // 22 slots: 1034 clipped to 1023, Q clipped too.
        {true, 2, 1, 22, {"23FF0000", "13FF0000"}},
        {true, 2, 0, 22, {"20000000", "10000000"}},
        {true, 1, 1, 22, {"004B0000", "004B0000"}},
    };
    for (const Case& c : cases) {
        Kx996TbRig rig;
        rig.desc.values.notRevA = c.notRevA;
        rig.desc.values.channels = c.channels;
        rig.Bus(c.busClock, c.slots);
        rig.NewSetup();
        EXPECT_EQ(c.words, rig.Written(Kx996TbDelay)) << c.notRevA << " " << c.channels << " " << c.slots;
    }
}

TEST(TRcTimebaseCntrlLikeKX996, PllLatchesCodeFourTimesThePllFrequencyAsEightBPlusA)
{
    struct Case
    {
        double pllFreq;
        int32_t steps;
        double step;
        uint32_t fourTimesMHz;
    };
    // 4 × (200 MHz − 100 × 250 kHz) = 700; 400.5 and 748.5 round half away
    // from zero.
    for (const Case& c : {Case{200e6, 100, 250e3, 700}, Case{200e6, 0, 250e3, 800},
                          Case{100.125e6, 0, 0, 401}, Case{187.5e6, 3, 125e3, 749}}) {
        Kx996TbRig rig;
        rig.Vco(1, c.pllFreq, c.steps, c.step);
        rig.NewSetup();
        char n[16];
        std::snprintf(n, sizeof n, "%08X",
                      ((c.fourTimesMHz / 8) << 16) + ((c.fourTimesMHz % 8) << 10) + 0x20000000u);
        EXPECT_EQ(Trace{n}, rig.Written(Kx996TbPllN)) << c.fourTimesMHz;
        EXPECT_EQ(Trace{"00002800"}, rig.Written(0xB20));
        EXPECT_EQ(Trace{"1DFE0000"}, rig.Written(0xB2C));
        EXPECT_TRUE(rig.Written(0xB28).empty());
    }
}

TEST(TRcTimebaseCntrlLikeKX996, MainControl6CarriesTdcRangeClockModeAndTheResetBits)
{
    struct Case
    {
        int32_t range;
        int32_t adcClockMode;
        MvCkState clock;
        bool clockSlave;
        uint32_t word;
    };
    const Case cases[] = {
        {0, 0, MvCkInternal, false, 0x08000000},      {1, 1, MvCkInternal, false, 0x08110000},
        {2, 2, MvCkInternal, false, 0x08230000},      {3, 1, MvCkInternal, false, 0x08170000},
        {4, 1, MvCkInternal, false, 0x08100000},      {-1, 5, MvCkInternal, false, 0x08000000},
        {0, 1, MvCkExtContinuous, false, 0x08300000}, {0, 1, MvCkExtRef10MHz, false, 0x09100000},
        {0, 1, MvCkInternal, true, 0x08300000},
    };
    for (const Case& c : cases) {
        Kx996TbRig rig;
        rig.desc.values.notRevA = true;
        if (c.clockSlave) {
            rig.Bus(2, 1);
        }
        rig.Clock(c.clock);
        rig.Vco(c.adcClockMode);
        Kx996TdcCalibrator calibrator;
        calibrator.range = c.range;
        rig.NewSetup(&calibrator);
        char word[16];
        std::snprintf(word, sizeof word, "%08X", c.word);
        EXPECT_EQ(Trace{word}, rig.Written(Kx996TbMainControl6)) << c.range << " " << c.adcClockMode;
    }
    Kx996TbRig noCalibrator;
    noCalibrator.Vco(2);
    noCalibrator.NewSetup();
    EXPECT_EQ(Trace{"08200000"}, noCalibrator.Written(Kx996TbMainControl6));
}

TEST(TRcTimebaseCntrlLikeKX996, SettlingOnlyWhenComparedBitsChange)
{
    Kx996TbRig rig;
    rig.Vco(1);
    const uint32_t minimum = rig.Cntrl().GetMinimalSettlingTime().Get();
    rig.NewSetup();
    EXPECT_EQ(minimum, rig.NewSetup()) << "unchanged";
    rig.Vco(2);
    EXPECT_EQ(std::max(minimum, 5000u), rig.NewSetup()) << "mode 1 to 2";
    rig.Clock(MvCkExtContinuous);
    EXPECT_EQ(std::max(minimum, 200000u), rig.NewSetup()) << "mode 2 to external";
    EXPECT_EQ(minimum, rig.NewSetup()) << "unchanged external";
    rig.Clock(MvCkInternal);
    rig.Vco(0);
    EXPECT_EQ(std::max(minimum, 200000u), rig.NewSetup()) << "external to mode 0";
    rig.Vco(0, 190e6);
    EXPECT_EQ(std::max(minimum, 1500u), rig.NewSetup()) << "PLL";
}

// After a load the module refused, the clocks may still run as before:
// coded again, a switch to the external clock asks its 200 ms again until a
// load goes through, on either revision.
TEST(TRcTimebaseCntrlLikeKX996, AClockSwitchOfALoadTheModuleRefusedAsksItsSettlingAgain)
{
    for (const bool notRevA : {false, true}) {
        SCOPED_TRACE(notRevA ? "later revision" : "revision A");
        Kx996TbRig rig;
        rig.desc.values.notRevA = notRevA;
        rig.Vco(1);
        rig.NewSetup();
        const uint32_t unchanged = rig.NewSetup();
        rig.Clock(MvCkExtContinuous);
        const auto code = [&rig] {
            return rig.Cntrl()
                .ConfigureForNewSetup(nullptr, *rig.setup, rig.setup->conf, nullptr, nullptr)
                .Get();
        };
        EXPECT_EQ(code(), 200000u);
        EXPECT_EQ(AfterARefusedLoad(rig.device, code), (std::pair{200000u, unchanged}));
    }
}

TEST(TRcTimebaseCntrlLikeKX996, ForcedTriggerPulsesTheSlopeAndReportsItsList)
{
    Kx996TbRig rig;
    rig.NewSetup();
    rig.device.TakeTrace();
    EXPECT_EQ(0, rig.Cntrl().ForceTriggerHWLike(0).GetCode());
    const Trace pulse = rig.device.TakeTrace();
    ASSERT_EQ(2u, pulse.size());
    EXPECT_EQ("W 0A40 02000000", pulse[0].substr(0, 15));
    EXPECT_EQ("W 0A40 00000000", pulse[1].substr(0, 15));

    rig.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(MORVANE_ERROR_IO_WRITE, rig.Cntrl().ForceTriggerHWLike(0).GetCode());
}

TEST(TRcTimebaseCntrlLikeKX996, RevisionDStepsChangeOnlyTheResetAndClockBitsOfTheLastWord)
{
    Kx996TbRig rig;
    rig.Vco(1);
    rig.NewSetup();
    TRcTimebaseCntrlLikeKX996& cntrl = rig.Cntrl();
    EXPECT_EQ(0x08100000u, cntrl.GetMainControl6Word());
    cntrl.ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDResetOn);
    EXPECT_EQ(0x04100000u, cntrl.GetMainControl6Word());
    cntrl.ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDResetOff);
    EXPECT_EQ(0x00100000u, cntrl.GetMainControl6Word());
    rig.device.TakeTrace();
    rig.device.GetControl().Load("ResetFenOFF");
    EXPECT_EQ(Trace{"W 0314 00100000"}, rig.device.TakeTrace());
    cntrl.ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDClocksOn);
    EXPECT_EQ(0x08100000u, cntrl.GetMainControl6Word());
    EXPECT_EQ(3.4, cntrl.GetBaseTrigDelayOnZKBus());
    EXPECT_EQ(0, cntrl.GetFENCtrl(0));
}

TEST(TRcTimebaseCntrlLikeKX996, RegisterBByRevisionBusAndOutputMode)
{
    struct Case
    {
        bool notRevA;
        int32_t busClock;
        int32_t vcoDiv4;
        int32_t outputMode;
        MvCkState clock;
        uint32_t word;
    };
    const Case cases[] = {
        {false, 0, 0, 0, MvCkInternal, 0xF0700000},    {false, 1, 1, 1, MvCkInternal, 0xA07E0000},
        {false, 2, 0, 2, MvCkInternal, 0x00740000},    {true, 1, 0, 0, MvCkInternal, 0xF0F40000},
        {true, 0, 0, 0, MvCkExtStartStop, 0xF0F00000},
    };
    for (const Case& c : cases) {
        Kx996TbRig rig;
        rig.desc.values.notRevA = c.notRevA;
        rig.Bus(c.busClock, 1);
        rig.Clock(c.clock);
        rig.setup->conf.values.vcoDiv4 = c.vcoDiv4;
        rig.setup->conf.values.fenOutputMode = c.outputMode;
        rig.NewSetup();
        char word[16];
        std::snprintf(word, sizeof word, "%08X", c.word);
        EXPECT_EQ(Trace{word}, rig.Written(Kx996TbFenB))
            << c.notRevA << " " << c.busClock << " " << c.outputMode;
    }
}

TEST(TRcTimebaseCntrlLikeKX996, RegisterAByClockBusAndCalibrationControls)
{
    struct Case
    {
        bool notRevA;
        int32_t busClock;
        MvCkState clock;
        uint32_t calFlags;
        uint32_t word;
    };
    const Case cases[] = {
        {false, 0, MvCkInternal, 0, 0x00000000},
        {false, 0, MvCkExtContinuous, 0, 0x00020000},
        {false, 1, MvCkInternal, 0, 0x01000000},
        {false, 0, MvCkInternal, MvCalTrigOnFADC2, 0x06000000},
        {false, 0, MvCkInternal, MvCalSyncOverride | MvCalDelaySelectOn | MvCalInvertTDCResync, 0x28000000},
        {false, 0, MvCkInternal, MvCalResyncTDCOn, 0x00000000},
        {true, 1, MvCkInternal, 0, 0x41000000},
    };
    for (const Case& c : cases) {
        Kx996TbRig rig;
        rig.desc.values.notRevA = c.notRevA;
        rig.Bus(c.busClock, 1);
        rig.Clock(c.clock);
        rig.setup->conf.AddCalFlag(static_cast<MvCalControls>(c.calFlags));
        rig.NewSetup();
        char word[16];
        std::snprintf(word, sizeof word, "%08X", c.word);
        EXPECT_EQ(Trace{word}, rig.Written(Kx996TbFenA))
            << c.notRevA << " " << c.busClock << " " << c.clock << " " << c.calFlags;
    }
    Kx996TbRig viaVco;
    viaVco.desc.values.extCkViaVCO = true;
    viaVco.Clock(MvCkExtContinuous);
    viaVco.NewSetup();
    EXPECT_EQ(Trace{"00000000"}, viaVco.Written(Kx996TbFenA));
}

} // namespace
