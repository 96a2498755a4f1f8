#include <gtest/gtest.h>

#include "GEnCaliber.h"
#include "GEnChannelSetup.h"
#include "GEnCommonCntrl.h"
#include "GEnTOR866Cntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcTOR866.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestGenSetup.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace gen_tor866_test {

using Trace = std::vector<std::string>;

constexpr uint32_t Chip0 = 0x1000;

class GenRig : public ::testing::Test
{
protected:
    Trace SetUpGeneration(DDrStatus* status = nullptr)
    {
        HW_ListExec list("gen");
        device.TakeTrace();
        DDrStatus immediate;
        EXPECT_EQ(gen.ConfigureForGenSetup(&list, setup, common, caliber, immediate).Get(), 0u);
        if (status != nullptr) {
            *status = immediate;
        }
        immediate.KeepWorse(list.Execute(device));
        return device.TakeTrace();
    }
    static std::string Written(const Trace& trace, uint32_t offset)
    {
        return TestTraceDevice::WrittenTo(trace, Chip0 + offset);
    }

    TestPartsDesc desc;
    TestTraceDevice device;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    TestIniFile ini;
    TRcTOR866 tor{list, ini, desc, &device.GetControl(), nullptr, 0, 0, false};
    GEnTOR866Cntrl gen{desc, &device.GetControl(), &tor, 0, false};
    TestGenSetup setup{setupList, desc};
    GEnCommonCntrl common;
    GEnCaliber caliber;
};

TEST_F(GenRig, ChannelWithoutDMYRecord)
{
    common.SetRecord(0, GEnCommonCntrl::Record{false, true, 0, 0x123, 1});
    const Trace trace = SetUpGeneration();
    EXPECT_EQ(Written(trace, 0x30), "00000000");
    EXPECT_EQ(Written(trace, 0x38), "08000800");
    EXPECT_EQ(Written(trace, 0x44), "08000800");
    EXPECT_EQ(std::string(tor.GetConfigString()), "Generator");
    // The second descriptor carries the channel's length.
    std::vector<std::string> descriptors;
    for (const std::string& line : trace) {
        if (line.rfind("W 1058 ", 0) == 0) {
            descriptors.push_back(line.substr(7));
        }
    }
    ASSERT_EQ(descriptors.size(), 10u);
    EXPECT_EQ(descriptors[0], "30000004");
    EXPECT_EQ(descriptors[1], "00002000");
    EXPECT_EQ(descriptors[5], "30000123");
    EXPECT_EQ(descriptors[9], "00000000");
    HW_ListExec trigger("trigger");
    gen.ConfigureForGenTrigger(&trigger);
    EXPECT_EQ(trigger.Size(), 1u);
}

TEST_F(GenRig, DMYTimingsAndFpgaGeneration)
{
    TRcTor866CaliberDMY dmy;
    for (int32_t index = 6; index < TRcTor866CaliberDMY::NbrValues; ++index) {
        dmy.SetValue(index, static_cast<int8_t>(index - 5 + 0x70));
    }
    caliber.SetDMY(0, dmy);
    setup.timebase.SetOutputMode(GEnTOR866Cntrl::OutputFpga);
    setup.channel.SetInterpolated(true);
    setup.channel.SetOperationMode(1);
    const Trace trace = SetUpGeneration();
    EXPECT_EQ(Written(trace, 0x30), "21000000");
    EXPECT_EQ(Written(trace, 0x38), "08000843");
    EXPECT_EQ(Written(trace, 0x3C), "CBA98765");
    EXPECT_EQ(Written(trace, 0x44), "080008ED");
    // Interpolated FPGA generation: sparser 6 in both fields of the Y-port
    // setting.
    EXPECT_EQ(tor.GetCurrentConfig().GetWord(TRcTOR866ConfigA::YPortSetting) & 0x770u, 0x660u);
    EXPECT_EQ(Written(trace, TRcTOR866::DPortClockTiming), "00161010");
    HW_ListExec trigger("trigger");
    gen.ConfigureForGenTrigger(&trigger);
    EXPECT_EQ(trigger.Size(), 0u);
}

// A flat waveform that did not reach the chip is not reported as written.
TEST_F(GenRig, FailedImmediateWriteIsReported)
{
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    DDrStatus status;
    SetUpGeneration(&status);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_IO_WRITE);
    SetUpGeneration(&status);
    EXPECT_EQ(status.GetCode(), VI_SUCCESS);
}

// Every register write of a set-up in order, for the three ways the output
// mode, the waveform handle and the operation mode shape it: the flat
// waveform and the two descriptors go out at once, the rest joins the
// caller's list.
TEST_F(GenRig, SetUpWritesEveryRegisterInOrder)
{
    struct Case
    {
        const char* name;
        int32_t outputMode;
        int32_t handle;
        int32_t opMode;
        uint32_t count;
    };
    const Case cases[] = {
        {"arbitrary, handle 0", GEnTOR866Cntrl::OutputArbitrary, 0, 0, 0},
        {"standard", 0, 1, 0, 1},
        {"fpga, triggered", GEnTOR866Cntrl::OutputFpga, 1, 1, 1},
    };
    const auto line = [](uint32_t offset, uint32_t value) {
        char text[32];
        std::snprintf(text, sizeof text, "W %04X %08X", Chip0 + offset, value);
        return std::string(text);
    };
    for (const Case& c : cases) {
        setup.timebase.SetOutputMode(c.outputMode);
        setup.channel.SetArbWaveformHandle(c.handle);
        setup.channel.SetOperationMode(c.opMode);
        ASSERT_EQ(setup.timebase.GetOutputMode(), c.outputMode) << c.name;
        ASSERT_EQ(setup.channel.GetArbWaveformHandle(), c.handle) << c.name;
        ASSERT_EQ(setup.channel.GetOperationMode(), c.opMode) << c.name;
        common.SetRecord(0, GEnCommonCntrl::Record{false, true, 0, 0x10000123, 1});
        const bool fpga = c.outputMode == GEnTOR866Cntrl::OutputFpga;

        HW_ListExec list("gen");
        device.TakeTrace();
        DDrStatus immediate;
        gen.ConfigureForGenSetup(&list, setup, common, caliber, immediate);
        const Trace sentAtOnce = device.TakeTrace();
        list.Execute(device);
        const Trace listed = device.TakeTrace();

        const TRcTOR866ConfigA& config = tor.GetCurrentConfig();
        // Not interpolated: sparser 2 for FPGA generation, else 0.
        EXPECT_EQ(config.GetWord(TRcTOR866ConfigA::YPortSetting) & 0x770u, fpga ? 0x220u : 0u) << c.name;
        const uint32_t ySet = config.GetWord(TRcTOR866ConfigA::YPortSetting) & 0x0FFFFFFF;
        Trace expected{line(TRcTOR866::MemWriteCurrentAddr, 0x3FF00),
                       line(TRcTOR866::CPortWriteFormat, 0x42000005)};
        expected.insert(expected.end(), 16, line(TRcTOR866::CPortDataAccess, 0));
        expected.push_back(line(TRcTOR866::DescCurrentAddr, 0x3FF80));
        expected.push_back(line(TRcTOR866::CPortWriteFormat, 0x42000000));
        TOR866GEnDescriptor first;
        first.LDepth = 4;
        first.LdDep = first.LdAdd = true;
        first.LNSeg = c.count;
        first.LMAddr = 0x3FF0;
        first.LYSet = ySet;
        first.LSegm = 2;
        TOR866GEnDescriptor second;
        second.LDepth = 0x123;
        second.LdDep = second.LdAdd = true;
        second.LYSet = ySet;
        second.LSegm = 2;
        second.LNTime = c.opMode != 0 ? 1 : 0;
        for (const TOR866GEnDescriptor& descriptor : {first, second}) {
            for (const uint32_t word : descriptor.Words()) {
                expected.push_back(line(TRcTOR866::CPortDescriptorAccess, word));
            }
        }
        if (fpga) {
            expected.push_back(line(TRcTOR866::DPortSetting, 0x02400000));
        }
        EXPECT_EQ(sentAtOnce, expected) << c.name;

        const Trace expectedList{
            line(0x30, 0),
            line(0x34, 0),
            line(0x38, 0x08000800),
            line(0x3C, 0),
            line(0x40, 0),
            line(0x44, 0x08000800),
            line(TRcTOR866::ABPortPowerEnable, config.GetWord(TRcTOR866ConfigA::AbPortPowerEnable)),
            line(TRcTOR866::YPortPowerEnable, config.GetWord(TRcTOR866ConfigA::YPortPowerEnable)),
            line(TRcTOR866::YPortSetting, config.GetWord(TRcTOR866ConfigA::YPortSetting)),
            line(TRcTOR866::YPortIdleValue, tor.GetGEnIdleValue()),
            line(TRcTOR866::CPortReadFormat, 0x42FF0004),
            line(TRcTOR866::CPortWriteFormat, 0x42000004),
            line(TRcTOR866::MainControlA, fpga ? 0xCC : 0),
            line(TRcTOR866::MainControlB, fpga ? 0x400000 : 0),
            line(TRcTOR866::SegmentNumber, 0),
            line(TRcTOR866::SegmentDepth, fpga ? 16 : 0),
            line(TRcTOR866::SegReadCurNumber, c.opMode == 0 ? c.count : 0),
            line(TRcTOR866::SegReadCurDepth, fpga ? 16 : 0),
            line(TRcTOR866::MainControlA, fpga ? 0xC4 : 0),
            line(TRcTOR866::MemReadStartAddr, 0),
            line(TRcTOR866::MemReadCurrentAddr, 0),
            line(TRcTOR866::DescFirstAddrGen, 0x3FF80),
            line(TRcTOR866::DescCurrentAddr, 0x3FF80),
            line(TRcTOR866::DPortClockTiming, fpga ? 0x161010 : 0x020F0F),
            line(TRcTOR866::DPortSetting, fpga ? 0x09400000 : 0),
            line(TRcTOR866::DPortSetting, fpga ? 0x02400000 : 0),
            line(TRcTOR866::DPortSetting, fpga ? 0x0042024E : 0),
            line(TRcTOR866::ABPortSetting, config.GetWord(TRcTOR866ConfigA::AbPortSetting)),
            line(TRcTOR866::ABPortProcessing, config.GetWord(TRcTOR866ConfigA::AbPortProcessing)),
        };
        EXPECT_EQ(listed, expectedList) << c.name;
    }
}

} // namespace gen_tor866_test
