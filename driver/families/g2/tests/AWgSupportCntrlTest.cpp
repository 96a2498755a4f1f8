#include <gtest/gtest.h>

#include "AWgSupportCntrlStd.h"
#include "AWgTestRig.h"
#include "AWgTimebaseSetupStd.h"
#include "DDrLogicDevFPGA.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestBitStream.h"
#include "TestTempFolder.h"
#include "TestTraceDevice.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

class SupportRig
{
public:
    // On the simulated bus a load needs no answer from the module.
    explicit SupportRig(std::unique_ptr<AWgDesc> descriptor, DDrDevice::BusType bus = DDrDevice::BusSimulated)
        : desc(std::move(descriptor)), device(bus), timebase(*desc), cntrl(*desc, device.GetControl())
    {
        cntrl.AddToLoadLists(device.GetControl());
        device.TakeTrace();
    }

    std::unique_ptr<AWgDesc> desc;
    TestTraceDevice device;
    AWgTimebaseSetupStd timebase;
    AWgSupportCntrlStd cntrl;
};

struct NameCase
{
    const char* name;
    int32_t code;
    int32_t kind;
    int32_t block;
    int32_t device;
};

TEST(AWgSupportCntrlStd, DeviceNames)
{
    constexpr int32_t Invalid = MORVANE_ERROR_PARAM_STRING_INVALID;
    constexpr NameCase Cases[] = {
        {"bLoCk1dEv1", 0, 0, 1, 1},        {"BLOCK3DEVALL", 0, 0, 3, 0},
        {"cpld2devall", 0, 2, 0, 0},       {"CPLD1DEV2", 0, 1, 0, 2},
        {"BLOCK5DEV1", 0, 0, 5, 1},        {"BLOCK1DEV0", Invalid, 0, 0, 0},
        {"BLOCK12DEV1", Invalid, 0, 0, 0}, {"BLOCKXDEV1", Invalid, 0, 0, 0},
        {"CPLD3DEV1", Invalid, 0, 0, 0},   {"CPLD1DEV", Invalid, 0, 0, 0},
        {"BLOCK1", Invalid, 0, 0, 0},      {"", Invalid, 0, 0, 0},
        {nullptr, Invalid, 0, 0, 0},       {"BLOCK1DEV-1", Invalid, 0, 0, 0},
    };
    for (const NameCase& test : Cases) {
        int32_t kind = -1;
        int32_t block = 0;
        int32_t device = -1;
        const DDrStatus status = AWgSupportCntrlStd::ExtractDeviceType(test.name, kind, block, device);
        const char* shown = test.name != nullptr ? test.name : "(null)";
        EXPECT_EQ(status.GetCode(), test.code) << shown;
        if (test.code == 0) {
            EXPECT_EQ(kind, test.kind) << shown;
            EXPECT_EQ(block, test.block) << shown;
            EXPECT_EQ(device, test.device) << shown;
        }
    }
}

TEST(AWgSupportCntrlStd, DevicesAreNumberedAcrossBlocks)
{
    auto desc = MakeAWgDesc("NF866");
    desc->Set(AWgDesc::NbrDevs, 0, 0);
    desc->Set(AWgDesc::NbrDevs, 1, 1);
    desc->Set(AWgDesc::NbrDevs, 2, 2);
    // The simulated bus refuses block writes; the PCI bus records them.
    SupportRig rig(std::move(desc), DDrDevice::BusPCI);
    EXPECT_EQ(rig.cntrl.GetNbrDevices(0), 0);
    EXPECT_EQ(rig.cntrl.GetNbrDevices(2), 2);
    EXPECT_FALSE(rig.cntrl.HasMultiAccessRegister());
    int32_t value = 0x1234;
    // FPGA n of register configuration 0 has its registers at 0xC40 + 0x80 n.
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("Block2Dev1", 0, 1, &value, 1, 0, true).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("Block3Dev2", 0, 1, &value, 1, 0, true).GetCode(), 0);
    const Trace trace = rig.device.TakeTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_NE(trace[0].find("0C40"), std::string::npos) << trace[0];
    EXPECT_NE(trace[1].find("0D40"), std::string::npos) << trace[1];
}

TEST(AWgSupportCntrlStd, LogicDeviceIOByName)
{
    SupportRig rig(MakeAWgDesc("NF866"));
    int32_t value = 7;
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("CPLD1DEV1", 0, 1, &value, 1, 0, true).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("cpld2devall", 0, 1, &value, 1, 0, true).GetCode(), 0);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    for (const char* name : {"BLOCK5DEV1", "BLOCK1DEV2", "BLOCK2DEV1", "BLOCK1DEVALL", "nothing"}) {
        EXPECT_EQ(rig.cntrl.LogicDeviceIO(name, 0, 1, &value, 1, 0, true).GetCode(),
                  MORVANE_ERROR_PARAM_STRING_INVALID)
            << name;
    }
    EXPECT_EQ(rig.cntrl.LogicDeviceIO("Block1Dev1", 99, 1, &value, 1, 0, true).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(rig.device.TakeTrace().empty());
}

TEST(AWgSupportCntrlStd, ConfigLogicDeviceByKindAndMode)
{
    auto desc = MakeAWgDesc("NF866");
    desc->Set(AWgDesc::NbrDevs, 2, 0);
    SupportRig rig(std::move(desc));
    TestTempFolder folder;
    const std::string file = folder.Write("awg.bit", TestBitStream());

    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1DevAll", file.c_str(), 0, false).GetCode(), 0);
    EXPECT_FALSE(rig.device.TakeTrace().empty());
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1Dev2", nullptr, 1, false).GetCode(), 0);
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block1DevAll", nullptr, 1, false).GetCode(), 0);
    EXPECT_EQ(
        rig.cntrl.ConfigLogicDevice("Block1Dev1", folder.PathOf("none.bit").c_str(), 0, false).GetCode(),
        MORVANE_ERROR_FILE_NOT_FOUND);
    rig.device.TakeTrace();
    for (const char* name : {"Block5Dev1", "Block1Dev3", "Block2DevAll" /* no device: nothing to do */}) {
        const DDrStatus status = rig.cntrl.ConfigLogicDevice(name, file.c_str(), 0, false);
        EXPECT_EQ(status.GetCode(),
                  std::string(name) == "Block2DevAll" ? 0 : MORVANE_ERROR_PARAM_STRING_INVALID)
            << name;
    }
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    EXPECT_EQ(rig.cntrl.ConfigLogicDevice("Block0Dev1", file.c_str(), 0, false).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    // The CPLDs: a missing file is reported, never a crash.
    EXPECT_GT(
        rig.cntrl.ConfigLogicDevice("CPLD1Dev1", folder.PathOf("none.jed").c_str(), 0, false).GetSeverity(),
        1);
    EXPECT_GT(
        rig.cntrl.ConfigLogicDevice("CPLD2DevAll", folder.PathOf("none.jed").c_str(), 0, false).GetSeverity(),
        1);
}

TEST(AWgSupportCntrlStd, ClearOfABlockKeepsTheWorstStatus)
{
    auto desc = MakeAWgDesc("NF866");
    desc->Set(AWgDesc::NbrDevs, 2, 0);
    SupportRig rig(std::move(desc));
    rig.device.FailRequest(0, MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    const DDrStatus status = rig.cntrl.ConfigLogicDevice("Block1DevAll", nullptr, 1, false);
    EXPECT_GT(status.GetSeverity(), 1);
    // The second device is cleared all the same.
    EXPECT_FALSE(rig.device.TakeTrace().empty());
}

TEST(AWgSupportCntrlStd, InformationRequests)
{
    auto desc = MakeAWgDesc("NF866");
    desc->Set(AWgDesc::NbrDevs, 3, 2);
    desc->Set(AWgDesc::DevType2, 9);
    SupportRig rig(std::move(desc));
    int32_t value = -1;
    EXPECT_EQ(rig.cntrl.GetInfo("LOGDEVNBR1", &value).GetCode(), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(rig.cntrl.GetInfo("logdevnbr3", &value).GetCode(), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(rig.cntrl.GetInfo("LOGDEVTYPE3", &value).GetCode(), 0);
    EXPECT_EQ(value, 9);
    constexpr int32_t Invalid = MORVANE_ERROR_PARAM_STRING_INVALID;
    for (const char* request :
         {"LOGDEVNBR5", "LOGDEVNBR0", "LOGDEVNBRX", "LOGDEVTYPE", "LOGDEVHDRBLOCK1DEV0",
          "LOGDEVHDRBLOCK1DEVALL", "LOGDEVHDRBLOCK2DEV1", "LOGDEVHDRBLOCK1DEV2", "OTHER", "LOGDEVHDRXYZ"}) {
        EXPECT_EQ(rig.cntrl.GetInfo(request, &value).GetCode(), Invalid) << request;
    }
    EXPECT_EQ(rig.cntrl.GetInfo("LOGDEVHDRCPLD2DEVALL", &value).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    char text[256] = {};
    EXPECT_LE(rig.cntrl.GetInfo("LOGDEVHDRBLOCK1DEV1Design", text).GetSeverity(), 3);
}

struct ThresholdCase
{
    double degrees;
    uint32_t code;
};

TEST(AWgSupportCntrlStd, TemperatureThresholdAndCpldVersion)
{
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    const ThresholdCase Cases[] = {{40, 107},    {-10, 0},       {120, 255},      {0, 7},
                                   {1e300, 255}, {-Infinity, 0}, {Infinity, 255}, {std::nan(""), 0},
                                   {-2.9, 0},    {-2.7, 0},      {99.1, 254}};
    SupportRig rig(MakeAWgDesc("NF866"));
    for (const ThresholdCase& test : Cases) {
        rig.cntrl.SetTemperatureThreshold(test.degrees);
        rig.device.GetControl().Load("GenTemperature");
        EXPECT_EQ(rig.device.LastWritten(0xA80), test.code << 20) << test.degrees;
    }
    rig.device.TakeTrace();
    rig.device.Script(0x34C, {0x12345678});
    uint32_t version = 0;
    EXPECT_EQ(rig.cntrl.GetCPLDVersion(version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 0x1234u);
    EXPECT_EQ(rig.device.TakeTrace(), (Trace{"R 034C = 12345678"}));
}

Trace SequencerTrace(uint32_t a, uint32_t b, uint32_t c, uint32_t command)
{
    Trace trace{"W 0C78 00000000"};
    for (uint32_t value : {a, b, c}) {
        for (int32_t byte = 0; byte < 4; ++byte) {
            char line[32];
            std::snprintf(line, sizeof line, "W 0C74 %08X", ((value >> (8 * byte)) & 0xFFu) << 24);
            trace.emplace_back(line);
        }
    }
    char last[32];
    std::snprintf(last, sizeof last, "W 0C7C %08X", command);
    trace.emplace_back(last);
    return trace;
}

struct SequencerCase
{
    int32_t mode;
    int32_t modifier;
    uint32_t a;
    uint32_t b;
    uint32_t c;
    uint32_t command;
};

TEST(AWgSupportCntrlStd, SequencerValuesByMode)
{
    constexpr SequencerCase Cases[] = {
        {0, 3, 0, 0, 189, 0},          {1, 1, 0, 0, 0, 0}, {2, 1, 0, 0, 63, 0}, {3, 1, 10, 0, 0, 0x01000000},
        {4, 1, 10, 54, 1, 0x62000000},
    };
    for (const SequencerCase& test : Cases) {
        SupportRig rig(MakeAWgDesc("NF866"));
        rig.timebase.SetNomSamples(1000);
        rig.timebase.SetIntCkDelay(160);
        rig.timebase.SetGenMode(test.mode);
        rig.timebase.SetGenModeModif(test.modifier);
        rig.timebase.Update();
        EXPECT_EQ(rig.cntrl.ConfigureForNewSetup(rig.timebase), 0);
        EXPECT_EQ(rig.device.TakeTrace(), SequencerTrace(test.a, test.b, test.c, test.command)) << test.mode;
    }
}

TEST(AWgSupportCntrlStd, SequencerCountOfALongWaveformsRepeatsFitsItsWord)
{
    SupportRig rig(MakeAWgDesc("NF866", {13}));
    rig.timebase.SetNomSamples(0x800000);
    rig.timebase.SetGenMode(0);
    rig.timebase.SetGenModeModif(10000);
    rig.timebase.Update();
    rig.cntrl.ConfigureForNewSetup(rig.timebase);
    // 10000 × 524288 groups would pass 32 bits; the setup keeps to the 8191
    // repeats whose 8191 × 524288 groups the count holds.
    EXPECT_EQ(rig.device.TakeTrace(), SequencerTrace(0, 0, 0xFFF80000u, 0));
}

TEST(AWgSupportCntrlStd, SequencerNeedsTheVariantAndItsDevice)
{
    SupportRig plain(AWgDescWith({{AWgDesc::Nf866uRg, 0}}));
    plain.timebase.Update();
    EXPECT_EQ(plain.cntrl.ConfigureForNewSetup(plain.timebase), 0);
    EXPECT_TRUE(plain.device.TakeTrace().empty());

    auto desc = MakeAWgDesc("NF866");
    desc->Set(AWgDesc::NbrDevs, 0, 0);
    SupportRig bare(std::move(desc));
    bare.timebase.Update();
    EXPECT_EQ(bare.cntrl.ConfigureForNewSetup(bare.timebase), 0);
    EXPECT_TRUE(bare.device.TakeTrace().empty());

    // A register configuration without registers 13 to 15.
    SupportRig none(AWgDescWith({{AWgDesc::DevRegs0, 3}}));
    EXPECT_TRUE(none.cntrl.HasMultiAccessRegister());
    none.timebase.Update();
    EXPECT_EQ(none.cntrl.ConfigureForNewSetup(none.timebase), 0);
}

} // namespace
