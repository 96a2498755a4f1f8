#include <gtest/gtest.h>

#include "AWgChannelSetupStd.h"
#include "AWgCommonCntrlStd.h"
#include "AWgTOR366.h"
#include "AWgTestRig.h"
#include "AWgTimebaseSetupStd.h"
#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "AWgTraceRig.h"
#include "TestTraceDevice.h"

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

// A memory controller on a recording device with the setups it codes from;
// "memory" above 131072 samples a DAC makes the large-memory record.
class MemoryRig : public AWgTraceRig
{
public:
    explicit MemoryRig(std::unique_ptr<AWgDesc> descriptor, int32_t index = 0)
        : desc(std::move(descriptor)), timebase(*desc), channel(*desc, 0), conf(*desc),
          memory(*desc, device.GetControl(), 0, index, index)
    {
        memory.AddToLoadLists(device.GetControl());
    }

    void Configure()
    {
        timebase.Update();
        conf.PrepareBoardConf(timebase);
        memory.ConfigureForNewSetup(channel, timebase, conf);
    }

    std::unique_ptr<AWgDesc> desc;
    AWgTimebaseSetupStd timebase;
    AWgChannelSetupStd channel;
    AWgCommonCntrlStd conf;
    AWgTOR366 memory;
};

} // namespace

TEST(AWgTOR366, RegistersOfControllerTwoSpanTheirWindow)
{
    MemoryRig rig(MakeAWgDesc("NF866"), 2);
    EXPECT_EQ(rig.memory.GetAddress(AWgTOR366::Reset), 0x580u);
    EXPECT_EQ(rig.memory.GetAddress(AWgTOR366::Control1), 0x580u);
    EXPECT_EQ(rig.memory.GetAddress(AWgTOR366::MainMemoryRawData), 0x5A0u);
    EXPECT_EQ(rig.memory.GetAddress(AWgTOR366::VersionNumber), 0x5BCu);
    EXPECT_EQ(rig.memory.GetAddress(AWgTOR366::DirectFastIOWrite), 0x5BCu);
    EXPECT_EQ(rig.Load("GenReset"), (Trace{"W 0580 00000001"}));
    EXPECT_EQ(rig.Read("GenVersion"), (Trace{"R 05BC = 00000000"}));
}

// The names are what a register listing of the board shows a user.
TEST(AWgTOR366, RegistersAreNamedAfterChannelAndDac)
{
    MemoryRig rig(MakeAWgDesc("NF866"), 1);
    const std::string prefix = "Ch0 Gen1 TOR366 ";
    std::vector<std::string> names;
    for (const HW_RegisterA* reg : rig.device.GetControl().GetRegisters()) {
        if (reg->GetName().starts_with(prefix)) {
            names.push_back(reg->GetName());
        }
    }
    std::vector<std::string> expected;
    for (const char* name :
         {"Reset", "Control1", "Control2", "Control3", "Segment Number", "Segment Depth", "Depth Counter",
          "Main Memory Start Address", "Main Memory Current Address", "Main Memory Raw Data",
          "Main Memory Formatted Data", "Segment Memory Data", "PreTrigger Value", "PostTrigger Value",
          "TDC Value", "Direct Demux Port Access", "Direct Fast IO Write", "Version Number"}) {
        expected.push_back(prefix + name);
    }
    EXPECT_EQ(names, expected);
}

struct Control1Case
{
    int32_t mode;
    int32_t flags;
    int32_t memory;
    uint32_t control1;
};

TEST(AWgTOR366, Control1ByModeAndMemory)
{
    constexpr Control1Case Cases[] = {
        {1, 0, 0x20000, 0xC6000},  {3, 0, 0x40000, 0x3C6410}, {4, 0, 0x20000, 0x3C6410},
        {2, 0, 0x20000, 0xC6010},  {0, 1, 0x20000, 0xC6010},  {0, 0, 0x20000, 0xC6000},
        {1, 0, 0x40000, 0x3C6020},
    };
    for (const Control1Case& test : Cases) {
        MemoryRig rig(AWgDescWith({{AWgDesc::Memory, test.memory}}));
        rig.timebase.SetGenMode(test.mode);
        rig.timebase.SetGenModeFlags(test.flags);
        rig.Configure();
        EXPECT_EQ(rig.memory.GetKeptControl1(), test.control1) << test.mode << " " << test.memory;
    }
}

TEST(AWgTOR366, FullSetupAndReloadWriteTheKeptValues)
{
    MemoryRig rig(MakeAWgDesc("NF866"));
    rig.timebase.SetGenMode(1);
    rig.timebase.SetNomSamples(1000);
    rig.Configure();
    const std::string depth = TestTraceDevice::WrittenTo(rig.Load("GenFullSetup"), 0x510);
    EXPECT_EQ(rig.Load("GenFullSetup"), (Trace{"W 0500 00000001", "W 0504 00001111", "W 0508 00100007",
                                               "W 050C 00000000", "W 0510 " + std::string(depth),
                                               "W 052C " + depth, "W 0530 00000001", "W 0500 000C6000"}));
    EXPECT_EQ(static_cast<uint32_t>(std::stoul(depth, nullptr, 16)), rig.conf.GetWaveformGroups());
    EXPECT_EQ(rig.Load("GenReloadSetup").size(), 8u);
    EXPECT_EQ(rig.Load("GenForcedTrigger"), (Trace{"W 0500 000C6000"}));
}

TEST(AWgTOR366, ForcedTriggerAddsItsBitToTheKeptValueOnly)
{
    MemoryRig rig(MakeAWgDesc("NF866"));
    rig.timebase.SetGenMode(2);
    rig.Configure();
    ASSERT_EQ(rig.memory.GetKeptControl1(), 0xC6010u);
    rig.memory.ForcedTriggerSet();
    EXPECT_EQ(rig.Load("GenForcedTrigger"), (Trace{"W 0500 000C6018"}));
    EXPECT_EQ(rig.memory.GetKeptControl1(), 0xC6010u);
    rig.memory.ConfigureForSetupReload();
    EXPECT_EQ(rig.Load("GenForcedTrigger"), (Trace{"W 0500 000C6010"}));
}

// The memory mode of a data write is the module's, not the last setup's: a
// waveform written before the first generation on a module of more than
// 131072 samples a DAC goes in by the large-memory addressing too.
TEST(AWgTOR366, ADataWriteBeforeAnySetupTakesTheModulesMemoryMode)
{
    struct Row
    {
        int32_t memory;
        const char* control1;
    };
    for (const Row& row : {Row{0x20000, "00000000"}, Row{0x20010, "00300020"}, Row{0x40000, "00300020"},
                           Row{0x800000, "00300020"}}) {
        SCOPED_TRACE(row.memory);
        MemoryRig rig(AWgDescWith({{AWgDesc::Memory, row.memory}}));
        rig.memory.PrepareForDataWrite(0, 2);
        const Trace before = rig.device.TakeTrace();
        EXPECT_EQ(before, (Trace{"W 0500 00000001", std::string("W 0500 ") + row.control1, "W 0508 00100040",
                                 "W 0510 00000000", "W 0518 00000020", "W 051C 00000020"}));
        rig.Configure();
        rig.device.TakeTrace();
        rig.memory.PrepareForDataWrite(0, 2);
        EXPECT_EQ(rig.device.TakeTrace(), before);
    }
}

TEST(AWgTOR366, DataWritePreparationPointsBothAddressesAtTheBlock)
{
    MemoryRig rig(AWgDescWith({{AWgDesc::Memory, 0x40000}}));
    rig.Configure();
    EXPECT_EQ(rig.memory.PrepareForDataWrite(0, 5), 0x520u);
    EXPECT_EQ(rig.device.TakeTrace(), (Trace{"W 0500 00000001", "W 0500 00300020", "W 0508 00100040",
                                             "W 0510 00000000", "W 0518 00000050", "W 051C 00000050"}));
    // The kept values come back with the next reload.
    rig.memory.ConfigureForSetupReload();
    const Trace reload = rig.Load("GenReloadSetup");
    EXPECT_EQ(TestTraceDevice::WrittenTo(reload, 0x508), "00100007");
}
