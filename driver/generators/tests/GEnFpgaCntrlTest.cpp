#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DDrFpgaFirmwareGltProc.h"
#include "GEnCaliber.h"
#include "GEnChannelSetup.h"
#include "GEnFpgaCntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "TestPartsDesc.h"
#include "TestGenSetup.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace gen_fpga_test {

using Proc = DDrFpgaFirmwareGltProc;

class FpgaRig
{
public:
    FpgaRig(bool channel0, bool channel1, int32_t fpgaMode, double f0 = 100e6, double f1 = 40e6)
    {
        setup.present = {channel0, channel1};
        setup.timebase.SetOutputMode(GEnFpgaCntrl::OutputFpga);
        setup.timebase.SetFpgaMode(fpgaMode);
        // The FPGA frequency ranges follow the mode.
        setup.channel.Update();
        setup.channel1.Update();
        setup.channel.SetFpgaFrequency(f0);
        setup.channel1.SetFpgaFrequency(f1);
        setup.channel1.SetInterpolated(true);
    }
    // The writes of a step to the generator registers, by name.
    std::vector<std::string> Writes(bool start)
    {
        HW_ListExec list("gen");
        if (start) {
            cntrl.ConfigureForGenStart(&list, setup);
        } else {
            cntrl.ConfigureForGenStop(&list, setup);
        }
        std::map<const HW_RegisterA*, std::string> names;
        for (const auto reg : {Proc::GenCtl1Ch0, Proc::GenCtl2Ch0, Proc::GenCtl1Ch1, Proc::GenCtl2Ch1,
                               Proc::UserAcqCtrlA, Proc::GenCtl3Ch0, Proc::GenCtl3Ch1}) {
            const HW_RegisterA* target = firmware.GetRegP(reg);
            const std::string& name = target->GetName();
            // The firmware's registers carry its prefix.
            names[target] = name.substr(name.rfind(' ') + 1);
        }
        std::vector<std::string> writes;
        for (const HW_ListExec::Command& command : list.GetCommands()) {
            const auto found = names.find(command.reg);
            if (found != names.end()) {
                char value[16];
                std::snprintf(value, sizeof value, "%X", command.value);
                writes.push_back(found->second + "=" + value);
            }
        }
        return writes;
    }

    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList list{1};
    TestGenSetup setup{list, desc};
    Proc firmware{desc, &device.GetControl()};
    GEnFpgaCntrl cntrl{list, desc, DDrBoardId(0), &firmware};
};

TEST(GEnFpgaCntrl, TheIncrementsAgreeWithExactIntegers)
{
    // trunc(f 2^29 / (fs/4)) and the low 32 bits of trunc(f 2^31 / (fs/4)),
    // computed on exact rationals.
    const struct
    {
        int32_t mode;
        double frequency;
        double fs;
        uint32_t increment;
    } cases[] = {
        {0, 100e6, 1e9, 214748364},
        {0, 300e6, 1e9, 0x1FFFFFFE},
        {501, 100e6, 1e9, 858993459},
        {501, 750e6, 1e9, 0x80000000},
        {3, 33.3e6, 1e9, 71511205},
        {502, 123.456e6, 1e9, 1060478964},
        {0, 77e6, 300e6, 0x1FFFFFFE},
        {501, 499.9e6, 1e9, 4294108302u},
        {502, 1e9, 1e9, 0},
        {0, 1, 1e9, 2},
        {501, 1, 1e9, 8},
        {0, 0.0, 0.0, 0},
        {501, 0.0, 0.0, 0},
        {501, 1e6, 0.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.increment, static_cast<uint32_t>(GEnFpgaCntrl::Increment(c.mode, c.frequency, c.fs)))
            << c.mode << " " << c.frequency << " " << c.fs;
    }
}

TEST(GEnFpgaCntrl, BeforeTheFirstSetupNothingStartsOrStops)
{
    FpgaRig rig(true, true, 0);
    EXPECT_EQ(0, rig.cntrl.GetOutputMode());
    EXPECT_EQ(-1, rig.cntrl.GetIncrement(0));
    EXPECT_EQ(-1, rig.cntrl.GetIncrement(1));
    EXPECT_TRUE(rig.Writes(true).empty());
    EXPECT_TRUE(rig.Writes(false).empty());
    rig.setup.timebase.SetOutputMode(0);
    rig.cntrl.ConfigureForGenSetup(nullptr, rig.setup);
    EXPECT_TRUE(rig.Writes(true).empty()) << "standard functions";
}

TEST(GEnFpgaCntrl, TheSequencesPerModeAndChannelsPresent)
{
    using Writes = std::vector<std::string>;
    const struct
    {
        int32_t mode;
        bool channel0;
        bool channel1;
        Writes start;
        Writes stop;
    } cases[] = {
        {0,
         true,
         true,
         {"GenCtl1Ch0=0", "GenCtl1Ch0=80000000", "GenCtl2Ch0=CCCCCCC", "GenCtl1Ch0=11000000",
          "GenCtl1Ch1=100000", "GenCtl1Ch1=80000000", "GenCtl2Ch1=51EB851", "GenCtl1Ch1=11100000"},
         {"GenCtl1Ch0=0", "GenCtl1Ch1=0"}},
        {0,
         true,
         false,
         {"GenCtl1Ch1=0", "GenCtl1Ch1=80000000", "GenCtl2Ch1=CCCCCCC", "GenCtl1Ch1=11000000"},
         {"GenCtl1Ch1=0"}},
        {0,
         false,
         true,
         {"GenCtl1Ch1=100000", "GenCtl1Ch1=80000000", "GenCtl2Ch1=51EB851", "GenCtl1Ch1=11100000"},
         {"GenCtl1Ch1=0"}},
        {501,
         true,
         false,
         {"GenCtl1Ch1=0", "GenCtl1Ch1=80000000", "GenCtl3Ch1=7213", "GenCtl2Ch1=33333333",
          "GenCtl1Ch1=41000000"},
         {"GenCtl1Ch1=0"}},
        {3,
         true,
         true,
         {"GenCtl1Ch0=0", "GenCtl1Ch0=80000000", "GenCtl1Ch1=100000", "GenCtl1Ch1=80000000",
          "GenCtl2Ch0=CCCCCCC", "GenCtl1Ch0=15000000", "GenCtl2Ch1=51EB851", "GenCtl1Ch1=15100000",
          "GenCtl1Ch0=1D000000"},
         {"GenCtl1Ch0=0", "GenCtl1Ch1=0"}},
        {502,
         true,
         true,
         {"GenCtl1Ch0=0", "GenCtl1Ch0=80000000", "GenCtl1Ch1=100000", "GenCtl1Ch1=80000000",
          "GenCtl3Ch0=7213", "GenCtl2Ch0=33333333", "GenCtl1Ch0=45000000", "GenCtl3Ch1=7213",
          "GenCtl2Ch1=147AE147", "GenCtl1Ch1=45100000", "GenCtl1Ch0=4D000000"},
         {"GenCtl1Ch0=0", "GenCtl1Ch1=0"}},
        {3, true, false, {}, {"GenCtl1Ch1=0"}},
        {502, false, true, {}, {"GenCtl1Ch1=0"}},
        {1,
         true,
         true,
         {"GenCtl1Ch1=80000000", "GenCtl1Ch1=3000000", "UserAcqCtrlA=8000000", "UserAcqCtrlA=80000000",
          "UserAcqCtrlA=90000000"},
         // The repeat core runs on channel 1's control word: the stop ends it.
         {"GenCtl1Ch0=0", "GenCtl1Ch1=0"}},
        {1,
         true,
         false,
         {"GenCtl1Ch1=80000000", "GenCtl1Ch1=3000000", "UserAcqCtrlA=8000000", "UserAcqCtrlA=80000000",
          "UserAcqCtrlA=90000000"},
         {"GenCtl1Ch1=0"}},
        {2, true, true, {}, {"GenCtl1Ch0=0", "GenCtl1Ch1=0"}},
        {2, false, true, {}, {"GenCtl1Ch1=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.channel0) + std::to_string(c.channel1));
        FpgaRig rig(c.channel0, c.channel1, c.mode);
        rig.cntrl.ConfigureForGenSetup(nullptr, rig.setup);
        EXPECT_EQ(GEnFpgaCntrl::OutputFpga, rig.cntrl.GetOutputMode());
        EXPECT_EQ(c.start, rig.Writes(true));
        EXPECT_EQ(c.stop, rig.Writes(false));
    }
}

TEST(GEnFpgaCntrl, ARepeatStopsTheSameWhateverModeRanBefore)
{
    // A fresh board, and one that generated in DDS mode first: the repeat
    // generation's start and stop must not depend on that history.
    const std::vector<std::string> stop = {"GenCtl1Ch0=0", "GenCtl1Ch1=0"};
    for (const bool ddsFirst : {false, true}) {
        SCOPED_TRACE(ddsFirst ? "after DDS" : "fresh");
        FpgaRig rig(true, true, GEnFpgaCntrl::ModeDds);
        if (ddsFirst) {
            rig.cntrl.ConfigureForGenSetup(nullptr, rig.setup);
            rig.Writes(true);
            rig.Writes(false);
        }
        rig.setup.timebase.SetFpgaMode(GEnFpgaCntrl::ModeRepeat);
        rig.cntrl.ConfigureForGenSetup(nullptr, rig.setup);
        const std::vector<std::string> start = rig.Writes(true);
        ASSERT_FALSE(start.empty());
        EXPECT_EQ("GenCtl1Ch1=3000000", start[1]);
        EXPECT_EQ(stop, rig.Writes(false));
    }
}

TEST(GEnFpgaCntrl, TheCaliberCopiesOnlyTheMemoriesItHolds)
{
    FpgaRig rig(true, true, 0);
    GEnCaliber caliber;
    const GEnMemoryDDR2Caliber record(3, 7);
    caliber.GetDDR2Calibers()[1] = record;
    EXPECT_EQ(0, rig.cntrl.SetCaliber(caliber));
    EXPECT_EQ(record, rig.cntrl.GetDDR2(1));
    EXPECT_EQ(GEnMemoryDDR2Caliber(), rig.cntrl.GetDDR2(0));
}

} // namespace gen_fpga_test
