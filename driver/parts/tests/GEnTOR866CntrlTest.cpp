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

} // namespace gen_tor866_test
