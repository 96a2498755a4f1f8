#include <gtest/gtest.h>

#include "AWgCommonCntrlStd.h"
#include "AWgTestRig.h"
#include "AWgTimebaseCntrlStd.h"
#include "AWgTimebaseSetupStd.h"
#include "AWgTriggerSetupStd.h"
#include "HW_Control.h"
#include "TestRefusedLoad.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// A timebase control on a recording device with the setups and the record
// it codes from.
class TimebaseRig
{
public:
    explicit TimebaseRig(std::unique_ptr<AWgDesc> descriptor)
        : desc(std::move(descriptor)), timebase(*desc), trigger(*desc), conf(*desc),
          cntrl(*desc, device.GetControl())
    {
        cntrl.AddToLoadLists(device.GetControl());
    }

    int32_t Configure()
    {
        timebase.Update();
        trigger.Update();
        conf.PrepareBoardConf(timebase);
        return cntrl.ConfigureForNewSetup(timebase, conf, trigger);
    }

    Trace Load(const char* list)
    {
        device.GetControl().Load(list);
        return device.TakeTrace();
    }

    std::unique_ptr<AWgDesc> desc;
    TestTraceDevice device;
    AWgTimebaseSetupStd timebase;
    AWgTriggerSetupStd trigger;
    AWgCommonCntrlStd conf;
    AWgTimebaseCntrlStd cntrl;
};

TEST(AWgTimebaseCntrlStd, FullSetupOfTheDefaultNF866)
{
    TimebaseRig rig(MakeAWgDesc("NF866"));
    EXPECT_EQ(rig.Configure(), AWgTimebaseCntrlStd::ClockPathSettling);
    EXPECT_EQ(rig.Load("GenFullSetup"),
              (Trace{"W 0A60 008C0000", "W 0A64 007F0000", "W 0A68 00F60000", "W 0A6C 00030000",
                     "W 034C 01840000", "W 0350 01100000", "W 0340 00000000"}));
    // The clock path loaded is the one wanted now: no settling.
    EXPECT_EQ(rig.Configure(), 0);

    rig.cntrl.ConfigureForSetupReload();
    rig.cntrl.SetGenStartBit();
    EXPECT_EQ(rig.Load("GenReloadSetup"), (Trace{"W 0340 00010000"}));
    rig.cntrl.SetGenStopBit();
    EXPECT_EQ(rig.Load("GenStop"), (Trace{"W 0340 00800000"}));
    rig.cntrl.ConfigureForReset();
    EXPECT_EQ(rig.Load("GenReset"), (Trace{"W 0340 00020000"}));
    rig.cntrl.SetGenStartBit();
    EXPECT_EQ(rig.Load("GenStart"), (Trace{"W 0340 00010000"}));
}

// After a load the module refused, the clock path may never have switched:
// coded again, register A asks its settling again until a load goes
// through.
TEST(AWgTimebaseCntrlStd, TheClockPathOfALoadTheModuleRefusedSettlesAgain)
{
    TimebaseRig rig(MakeAWgDesc("NF866"));
    EXPECT_EQ(rig.Configure(), AWgTimebaseCntrlStd::ClockPathSettling);
    EXPECT_EQ(AfterARefusedLoad(
                  rig.device, [&rig] { return rig.Configure(); }, "GenFullSetup"),
              (std::pair{AWgTimebaseCntrlStd::ClockPathSettling, 0}));
}

TEST(AWgTimebaseCntrlStd, TriggeredModeCodesTheFirstSelectedSource)
{
    TimebaseRig rig(MakeAWgDesc("NF863"));
    rig.timebase.SetGenMode(0);
    rig.timebase.SetGenModeFlags(1);
    rig.trigger.SetTrigSrcPattern(4);
    rig.Configure();
    EXPECT_EQ(rig.cntrl.GetLastMainControl(), 3u << 25);
    EXPECT_EQ(rig.cntrl.GetLastGenMode(), 0x900000u);
    rig.trigger.SetTrigSrcPattern(6);
    rig.Configure();
    EXPECT_EQ(rig.cntrl.GetLastMainControl(), 2u << 25);
    rig.cntrl.SetGenStartBit();
    EXPECT_EQ(rig.Load("GenStart"), (Trace{"W 0340 04010000"}));
    rig.timebase.SetGenModeFlags(0);
    rig.Configure();
    EXPECT_EQ(rig.cntrl.GetLastGenMode(), 0x100000u);
}

struct SourceCase
{
    int32_t nbrTrig;
    int32_t pattern;
    uint32_t mainControl;
};

TEST(AWgTimebaseCntrlStd, SourceSearchWithinTheSourcesAndTheirBits)
{
    constexpr SourceCase Cases[] = {
        {1, 1, 1u << 25},
        // No source at all: 1.
        {0, 1, 1u << 25},
        {-2, 1, 1u << 25},
        // Bit 31 is the 32nd source: (32 & 3) = 0.
        {40, static_cast<int32_t>(0x80000000u), 0},
        {40, 4, 3u << 25},
    };
    for (const SourceCase& test : Cases) {
        TimebaseRig rig(AWgDescWith({{AWgDesc::NbrTrig, test.nbrTrig}}));
        rig.timebase.SetGenMode(0);
        rig.trigger.SetTrigSrcPattern(test.pattern);
        rig.Configure();
        EXPECT_EQ(rig.cntrl.GetLastMainControl(), test.mainControl) << test.nbrTrig << " " << test.pattern;
    }
}

struct CodingCase
{
    int32_t rate;
    int32_t mode;
    int32_t clockState;
    int32_t ownVco;
    int32_t extVco;
    uint32_t special;
    uint32_t genMode;
    uint32_t registerA;
    uint32_t registerB;
    uint32_t dividerA;
    uint32_t dividerB;
};

TEST(AWgTimebaseCntrlStd, RegisterCodings)
{
    constexpr CodingCase Cases[] = {
        // Rate 105, own VCO: clock path 1, select 0.
        {105, 1, 0, 1, 0, 0x1020000, 0x1100000, 0x000000, 0x7D0000, 0x000000, 0x00000},
        {95, 1, 0, 1, 0, 0x1840000, 0x1100000, 0x8C0000, 0x7F0000, 0xFB0000, 0x20000},
        {96, 2, 0, 1, 0, 0x1A30000, 0x2100000, 0x020000, 0xFF0000, 0xFB0000, 0x20000},
        {91, 4, 2, 1, 0, 0x1E40000, 0x3220000, 0x8E0000, 0xFF0000, 0xF60000, 0x30000},
        {91, 3, 0, 0, 1, 0x1840000, 0x3220000, 0x8C0000, 0x720000, 0xD80000, 0x10000},
        // Clock state 1: path 3 leaves Register A as it is.
        {91, 1, 1, 1, 0, 0x1840000, 0x1100000, 0x000000, 0x7D0000, 0x000000, 0x30000},
        // Folded rate: prescaler 98 in bits 24 to 31.
        {76, 1, 0, 1, 0, 0x1840000, 0x1100000, 0x8C0000, 0x7F0000, 0x62830000, 0x00000},
    };
    for (const CodingCase& test : Cases) {
        TimebaseRig rig(AWgDescWith({{AWgDesc::ClkSeq, 0},
                                     {AWgDesc::MinGRate, 1},
                                     {AWgDesc::MaxGRate, 124},
                                     {AWgDesc::OwnVCO, test.ownVco},
                                     {AWgDesc::ExtVCO, test.extVco}}));
        rig.timebase.SetGenRate(static_cast<AWgTimebaseSetupA::GenRate>(test.rate));
        rig.timebase.SetGenMode(test.mode);
        rig.timebase.SetClockState(static_cast<AWgTimebaseSetupA::ClockState>(test.clockState));
        rig.Configure();
        rig.Load("GenFullSetup");
        const TestTraceDevice& device = rig.device;
        EXPECT_EQ(device.LastWritten(0x34C), test.special) << test.rate << " mode " << test.mode;
        EXPECT_EQ(device.LastWritten(0x350), test.genMode) << test.rate << " mode " << test.mode;
        EXPECT_EQ(device.LastWritten(0xA60), test.registerA) << test.rate << " mode " << test.mode;
        EXPECT_EQ(device.LastWritten(0xA64), test.registerB) << test.rate << " mode " << test.mode;
        EXPECT_EQ(device.LastWritten(0xA68), test.dividerA) << test.rate << " mode " << test.mode;
        EXPECT_EQ(device.LastWritten(0xA6C), test.dividerB) << test.rate << " mode " << test.mode;
    }
}

TEST(AWgTimebaseCntrlStd, StatusComesFromTheLastReadOnly)
{
    TimebaseRig rig(MakeAWgDesc("NF866"));
    EXPECT_FALSE(rig.cntrl.IsGenerationRunning());
    rig.device.Script(0x340, {0x10000, 0x30000});
    rig.device.GetControl().Read("GenStatus");
    rig.device.TakeTrace();
    EXPECT_TRUE(rig.cntrl.IsGenerationRunning());
    EXPECT_TRUE(rig.cntrl.IsPreTriggerRunning());
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    rig.device.GetControl().Read("GenStatus");
    EXPECT_TRUE(rig.cntrl.IsGenerationRunning());
    EXPECT_FALSE(rig.cntrl.IsPreTriggerRunning());
}

} // namespace
