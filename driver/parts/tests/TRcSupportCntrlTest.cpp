#include <gtest/gtest.h>

#include "DDrLogicDevFPGA.h"
#include "DDrLogicDevFPGAWithDDr.h"
#include "DDrLogicDevFpgaGltComm.h"
#include "DDrLogicDevFpgaGltProc.h"
#include "DDrLogicDevId.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "SupportTestRig.h"
#include "TRcTempTreshChipCntrl.h"
#include "TestRcSetups.h"
#include "TestRefusedLoad.h"

#include <cstring>

namespace support_test {

using Trace = std::vector<std::string>;

std::vector<int32_t> ListAddresses(const HW_Control& control, const char* name)
{
    std::vector<int32_t> addresses;
    if (const auto* list = control.GetList(name); list != nullptr) {
        for (const HW_RegisterA* reg : *list) {
            addresses.push_back(reg->GetAddress());
        }
    }
    return addresses;
}

bool HasRegisterAt(const HW_Control& control, int32_t address)
{
    for (const HW_RegisterA* reg : control.GetRegisters()) {
        if (reg->GetAddress() == address) {
            return true;
        }
    }
    return false;
}

TEST(TRcSupportCntrl, TheTemperatureConfigurationChoosesTheSensorsAndTheirLocations)
{
    struct Case
    {
        int32_t conf;
        std::vector<int32_t> locations;
        std::vector<int32_t> missing;
    };
    const Case cases[] = {
        {1, {0}, {1, 2, 10, 11}}, {2, {0, 1, 2, 3, 4, 5}, {10, 11, 12, 6, 7, 9}},
        {3, {0, 1, 5, 10}, {11}}, {4, {0, 1, 10}, {2, 11}},
        {6, {0, 1}, {2, 10, 12}},
    };
    const int32_t addresses[] = {0xB40, 0xB48, 0xB50, 0xB54, 0xB58, 0xB5C};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf);
        SupportTestRig rig;
        rig.desc.values.temperatureConf = c.conf;
        TRcSupportCntrl& cntrl = rig.Cntrl();
        for (const int32_t location : c.locations) {
            const auto address = static_cast<uint32_t>(location == 10 ? 0xB44 : addresses[location]);
            rig.device.Script(address, {0, 400u << 19});
            EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, location), 25.0) << location;
        }
        rig.device.TakeTrace();
        for (const int32_t location : c.missing) {
            EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, location), -1.0) << location;
        }
        EXPECT_TRUE(rig.device.TakeTrace().empty());
    }
}

TEST(TRcSupportCntrl, AThresholdChipOrFpgaSensorsStandWhereTheConfigurationAsks)
{
    for (const int32_t conf : {0, 7}) {
        SupportTestRig rig;
        rig.desc.values.temperatureConf = conf;
        TRcSupportCntrl& cntrl = rig.Cntrl();
        cntrl.AddToLoadLists(&rig.device.GetControl());
        EXPECT_EQ(ListAddresses(rig.device.GetControl(), "Temperature"), std::vector<int32_t>{0xA80});
        rig.device.interruptStatus = [] { return TRcTempTreshChipCntrl::WindowBit; };
        EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, 0), 0.0);
    }

    SupportTestRig rig;
    rig.desc.values.temperatureConf = 5;
    TRcSupportCntrl& cntrl = rig.Cntrl();
    TestPartsDesc desc;
    UTlAttrList list(1);
    TestRcInstrSetup setup(list, desc);
    HW_ListExec init("init");
    EXPECT_EQ(cntrl.ConfigureForInit(init, setup).Get(), 0u);
    EXPECT_EQ(init.Execute(rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(), (Trace{"W 0B60 80000000", "W 0B68 80000000"}));
    rig.device.Script(0xB60, {400u << 16});
    rig.device.Script(0xB68, {8176u << 16});
    EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, 11), 25.0);
    EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, 12), -1.0);
    EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, 2), -1.0);
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_DOUBLE_EQ(cntrl.GetMainBoardTemperature(&rig.device, 11), -1.0);
}

// The module's support setup with front-panel I/Os, the trigger output and
// the PXI lines.
struct SupportCodingRig : SupportTestRig
{
    SupportCodingRig() : setup(setupList, setupDesc)
    {
        desc.values.controlIOs = 0x1A06;
        desc.values.hasTrigVeto = true;
        desc.values.pxiRegisterPresent = true;
    }

    TestSupportControlIO& IO(int32_t index, int32_t kind) { return setup.support.AddControlIO(index, kind); }
    Trace Coded()
    {
        HW_ListExec list("setup");
        settling = Cntrl().ConfigureForNewSetup(&list, setup).Get();
        EXPECT_EQ(list.GetSettling().Get(), settling);
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        Trace trace = device.TakeTrace();
        if (!trace.empty() && trace.back().rfind("sleep", 0) == 0) {
            trace.pop_back();
        }
        return trace;
    }

    TestPartsDesc setupDesc;
    UTlAttrList setupList{1};
    TestRcInstrSetup setup;
    uint32_t settling = 0;
};

TEST(TRcSupportCntrl, SlowIOsAndTheTriggerVetoAreCodedFromTheFrontPanelIOs)
{
    SupportCodingRig rig;
    rig.desc.values.triggerType = 1;
    rig.IO(1, 1).m_signalLong = 3;
    TestSupportControlIO& second = rig.IO(2, 1);
    second.m_signalLong = 8;
    second.m_qual2 = 1e-6;
    rig.IO(9, 3).m_signal = 0.0;
    EXPECT_EQ(rig.Coded(),
              (Trace{"W 0A04 01030000", "W 0340 00000021", "W 0A18 08000000", "W 0AA0 00000000"}));

    // The second IO with the veto signal overrides the first.
    TestSupportControlIO& first = rig.IO(1, 1);
    first.m_signalLong = 8;
    first.m_qual2 = 3e-8;
    EXPECT_EQ(rig.Coded()[1], "W 0340 00000021");
    second.m_signalLong = 0;
    EXPECT_EQ(rig.Coded(),
              (Trace{"W 0A04 00080000", "W 0340 00000001", "W 0A18 08000000", "W 0AA0 00000000"}));
    rig.Cntrl().AddToLoadLists(&rig.device.GetControl());
    EXPECT_EQ(ListAddresses(rig.device.GetControl(), "FullSetup"),
              (std::vector<int32_t>{0xA04, 0xA18, 0xAA0, 0x340}));
}

TEST(TRcSupportCntrl, TheTriggerOutputOffsetFollowsTheTriggerTypeAndTheLevel)
{
    struct Case
    {
        int32_t trigType;
        int32_t timebase;
        double volts;
        const char* line;
    };
    for (const Case& c : {Case{1, 1, 0.0, "W 0A18 08000000"}, Case{1, 1, 2.5, "W 0A18 0FF00000"},
                          Case{1, 1, -1.0, "W 0A18 04D00000"}, Case{3, 1, 0.0, "W 0A18 80000000"},
                          Case{3, 1, -2.5, "W 0A18 FFF00000"}, Case{3, 1, 1.0, "W 0A18 4CD00000"},
                          Case{2, 5, 1.0, "W 0A34 04D00000"}, Case{2, 6, -1.0, "W 0A34 0AC00000"},
                          Case{4, 6, 2.5, "W 0A34 00000000"}, Case{0, 1, 1.0, "W 0A34 00000000"}}) {
        SCOPED_TRACE(c.line);
        SupportCodingRig rig;
        rig.desc.values.triggerType = c.trigType;
        rig.desc.values.timebaseType = c.timebase;
        rig.IO(9, 3).m_signal = c.volts;
        EXPECT_EQ(rig.Coded()[2], c.line);
    }
}

TEST(TRcSupportCntrl, ThePxiRegisterAsksSettlingWhenTheReferenceChanges)
{
    SupportCodingRig rig;
    rig.IO(11, 6).m_signalLong = 1;
    TestSupportControlIO& star = rig.IO(12, 7);
    star.m_signalLong = 2;
    EXPECT_EQ(rig.Coded().back(), "W 0AA0 00090000");
    EXPECT_EQ(rig.settling, 20000u);
    star.m_signalLong = 1;
    EXPECT_EQ(rig.Coded().back(), "W 0AA0 00050000");
    EXPECT_EQ(rig.settling, 0u);
    rig.IO(11, 6).m_signalLong = 0;
    EXPECT_EQ(rig.Coded().back(), "W 0AA0 00040000");
    EXPECT_EQ(rig.settling, 20000u);

    // Without a list only the requested values change.
    rig.IO(11, 6).m_signalLong = 1;
    EXPECT_EQ(rig.Cntrl().ConfigureForNewSetup(nullptr, rig.setup).Get(), 20000u);
    rig.device.TakeTrace();
    rig.Cntrl().AddToLoadLists(&rig.device.GetControl());
    rig.device.GetControl().Load("FullSetup");
    EXPECT_EQ(rig.device.TakeTrace()[2], "W 0AA0 00050000");
}

// After a load the module refused, the reference may never have switched:
// coded again, the PXI word asks its settling again until a load goes
// through.
TEST(TRcSupportCntrl, ThePxiWordOfALoadTheModuleRefusedAsksItsSettlingAgain)
{
    SupportCodingRig rig;
    rig.IO(11, 6).m_signalLong = 1;
    rig.Cntrl().AddToLoadLists(&rig.device.GetControl());
    const auto code = [&rig] { return rig.Cntrl().ConfigureForNewSetup(nullptr, rig.setup).Get(); };
    EXPECT_EQ(code(), 20000u);
    EXPECT_EQ(AfterARefusedLoad(rig.device, code), (std::pair{20000u, 0u}));
}

TEST(TRcSupportCntrl, ServiceRegistersExistAsTheDescriptorsAnnounceThem)
{
    SupportTestRig plain;
    plain.desc.values.controlIOs = 0;
    plain.desc.values.hasTrigVeto = false;
    plain.desc.values.pxiRegisterPresent = false;
    plain.Cntrl();
    const HW_Control& control = plain.device.GetControl();
    for (const int32_t address : {0x304, 0x310}) {
        EXPECT_TRUE(HasRegisterAt(control, address)) << address;
    }
    for (const int32_t address : {0xA04, 0xA18, 0xA34, 0x340, 0x318, 0xAA0}) {
        EXPECT_FALSE(HasRegisterAt(control, address)) << address;
    }
    plain.Cntrl().AddToLoadLists(&plain.device.GetControl());
    EXPECT_TRUE(ListAddresses(control, "FullSetup").empty());

    // Support type 2 has no slow IOs; block 1 with devices on registers
    // has the multi-access register.
    SupportTestRig other;
    other.desc.values.controlIOs = 0x2;
    other.desc.values.supportType = 2;
    other.desc.values.nbrLogDevs = {1, 0, 0, 0};
    other.desc.values.logDevRegs = {1, 0, 0, 0};
    other.Cntrl();
    EXPECT_FALSE(HasRegisterAt(other.device.GetControl(), 0xA04));
    EXPECT_TRUE(HasRegisterAt(other.device.GetControl(), 0x318));
}

TEST(TRcSupportCntrl, LogicDevicesAreMadeByBlockWithTheirKindAndACountPastEightIsEight)
{
    SupportTestRig rig;
    rig.desc.values.nbrLogDevs = {2, 12, 0, 1};
    rig.desc.values.logDevRegs = {0, 1, 0, 3};
    rig.desc.values.logDevType = {MvFPGATypeXC2VP70, MvFPGATypeXC4VFX100, MvFPGATypeXC2VP7, MvFPGATypeXC2VP7};
    rig.desc.values.fpgaMemory = 1;
    TRcSupportCntrl& cntrl = rig.Cntrl();
    EXPECT_EQ(cntrl.GetNbrDevices(0), 2);
    EXPECT_EQ(cntrl.GetNbrDevices(1), 8);
    EXPECT_EQ(cntrl.GetNbrDevices(2), 0);
    // Register configuration 3 belongs to a family that makes its own.
    EXPECT_EQ(cntrl.GetNbrDevices(3), 0);
    EXPECT_NE(dynamic_cast<DDrLogicDevFPGAWithDDr*>(cntrl.GetFPGA(0, 0)), nullptr);
    EXPECT_EQ(dynamic_cast<DDrLogicDevFPGAWithDDr*>(cntrl.GetFPGA(0, 1)), nullptr);
    EXPECT_EQ(cntrl.GetFPGA(0, 1)->GetFPGANbr(), 1);
    EXPECT_EQ(cntrl.GetFPGA(1, 7)->GetFPGANbr(), 9);
    EXPECT_EQ(cntrl.GetFPGA(1, 7)->GetFPGAType(), MvFPGATypeXC4VFX100);
    EXPECT_EQ(cntrl.GetFPGA(1, 8), nullptr);
    EXPECT_EQ(cntrl.GetFPGA(3, 0), nullptr);
    EXPECT_EQ(cntrl.GetFPGA(-1, 0), nullptr);
    EXPECT_EQ(cntrl.GetFPGA(4, 0), nullptr);

    SupportTestRig glt;
    glt.desc.values.nbrLogDevs = {1, 1, 0, 0};
    glt.desc.values.logDevRegs = {1, 1, 0, 0};
    glt.desc.values.fpgaLinks = 3;
    glt.desc.values.fpgaMemory = 0;
    TRcSupportCntrl& gltCntrl = glt.Cntrl();
    EXPECT_NE(dynamic_cast<DDrLogicDevFpgaGltProc*>(gltCntrl.GetFPGA(0, 0)), nullptr);
    EXPECT_NE(dynamic_cast<DDrLogicDevFpgaGltComm*>(gltCntrl.GetFPGA(1, 0)), nullptr);
}

TEST(TRcSupportCntrl, LogicDeviceTransfersCheckTheirArgumentsAndReachTheFirmware)
{
    SupportTestRig rig;
    rig.desc.values.nbrLogDevs = {2, 0, 0, 0};
    rig.desc.values.logDevRegs = {0, 0, 0, 0};
    TRcSupportCntrl& cntrl = rig.Cntrl();
    const DDrLogicDevId device2(DDrLogicDevId::PROTOCOL_FPGA, 1, 2, 0);
    int32_t data[2] = {};
    EXPECT_EQ(cntrl.LogicDeviceIO(device2, 1, 2, nullptr, 0, 0, false), VI_ERROR_PARAMETER5);
    EXPECT_EQ(cntrl.LogicDeviceIO(device2, 1, 2, data, 2, 0, false), VI_ERROR_PARAMETER6);
    EXPECT_EQ(
        cntrl.LogicDeviceIO(DDrLogicDevId(DDrLogicDevId::PROTOCOL_EEPROM, 1, 1, 0), 1, 2, data, 0, 0, false),
        MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(
        cntrl.LogicDeviceIO(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FLASH, 1, 1, 0), 1, 2, data, 0, 0, false),
        MORVANE_ERROR_NOT_SUPPORTED);
    for (const DDrLogicDevId& wrong : {DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 1, 3, 0),
                                       DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 2, 1, 0),
                                       DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 1, 0, 0),
                                       DDrLogicDevId(DDrLogicDevId::PROTOCOL_TOR, 1, 1, 0)}) {
        EXPECT_EQ(cntrl.LogicDeviceIO(wrong, 1, 2, data, 0, 0, false), MORVANE_ERROR_PARAM_STRING_INVALID);
    }
    EXPECT_TRUE(rig.device.TakeTrace().empty());
    rig.device.Script(0xCC4, {0x11, 0x22});
    EXPECT_EQ(cntrl.LogicDeviceIO(device2, 1, 2, data, 0, 0, false), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(), Trace{"read 0CC4 2"});
    EXPECT_EQ(data[0], 0x11);
    EXPECT_EQ(data[1], 0x22);
    EXPECT_TRUE(cntrl.IsDevInRange(DDrLogicDevId(DDrLogicDevId::PROTOCOL_EEPROM, 1, 2, 0)));
    EXPECT_FALSE(cntrl.IsDevInRange(DDrLogicDevId(DDrLogicDevId::PROTOCOL_FPGA, 1, 0, 0)));
}

TEST(TRcSupportCntrl, InformationKeysAreMatchedUpperCasedByPrefix)
{
    SupportTestRig rig;
    rig.desc.values.nbrLogDevs = {1, 2, 0, 0};
    rig.desc.values.logDevRegs = {0, 0, 0, 0};
    rig.desc.values.logDevType = {MvFPGATypeXC2VP70, MvFPGATypeXC2VP20, MvFPGATypeXC2VP7, MvFPGATypeXC2VP7};
    rig.desc.values.fpgaLinks = 1;
    rig.desc.values.fpgaMemory = 2;
    TRcSupportCntrl& cntrl = rig.Cntrl();
    struct Case
    {
        const char* key;
        int32_t code;
        int32_t value;
    };
    for (const Case& c :
         {Case{"LOGDEVDATALINKS", VI_SUCCESS, 2}, Case{"logDevMbOfMemory", VI_SUCCESS, 1024},
          Case{"logdevnbr2", VI_SUCCESS, 2}, Case{"LOGDEVNBR3", VI_SUCCESS, 0},
          Case{"LOGDEVTYPE2", VI_SUCCESS, MvFPGATypeXC2VP20}, Case{"LOGDEVUSERREGS1", VI_SUCCESS, 16},
          Case{"LOGDEVUSERREGS3", MORVANE_ERROR_PARAM_STRING_INVALID, -7},
          Case{"LOGDEVNBR5", MORVANE_ERROR_PARAM_STRING_INVALID, -7},
          Case{"LOGDEVNBR0", MORVANE_ERROR_PARAM_STRING_INVALID, -7},
          Case{"LOGDEVNBR", MORVANE_ERROR_PARAM_STRING_INVALID, -7},
          Case{"LOGDEVTYPEX", MORVANE_ERROR_PARAM_STRING_INVALID, -7},
          Case{"TEMPERATURE", MORVANE_ERROR_PARAM_STRING_INVALID, -7}}) {
        int32_t value = -7;
        EXPECT_EQ(cntrl.GetInfo(c.key, &value), c.code) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
    // A caller's answer buffer may lie at any byte, as a block of bytes
    // holds it: each key answers there what it answers in an aligned one.
    for (const char* key :
         {"LOGDEVDATALINKS", "logDevMbOfMemory", "logdevnbr2", "LOGDEVTYPE2", "LOGDEVUSERREGS1"}) {
        int32_t aligned = -7;
        ASSERT_EQ(cntrl.GetInfo(key, &aligned), VI_SUCCESS) << key;
        alignas(4) unsigned char bytes[8] = {};
        ASSERT_EQ(cntrl.GetInfo(key, bytes + 1), VI_SUCCESS) << key;
        int32_t odd = -7;
        std::memcpy(&odd, bytes + 1, sizeof odd);
        EXPECT_EQ(odd, aligned) << key;
    }
    char text[256] = {};
    EXPECT_EQ(cntrl.GetInfo("LogDevTypeString2", text), VI_SUCCESS);
    EXPECT_STREQ(text, "XC2VP20");
    EXPECT_EQ(cntrl.GetInfo(nullptr, text), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(cntrl.GetInfo("LOGDEVNBR1", nullptr), VI_ERROR_PARAMETER2);
    // Only the first 255 characters of a key count.
    const std::string longKey = "LOGDEVNBR1" + std::string(300, ' ');
    int32_t value = -7;
    EXPECT_EQ(cntrl.GetInfo(longKey.c_str(), &value), VI_SUCCESS);
    EXPECT_EQ(value, 1);
}

} // namespace support_test
