#include "DDrAlmaNode.h"
#include "DDrIOInterface.h"
#include "DeadStreamChild.h"
#include "KernelModule.h"
#include "MvDrvA0Devices.h"
#include "MvDrvA0Eeprom.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "TestKmodPort.h"
#include "TestKmodRig.h"
#include "TestModuleImage.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<std::string> g_apiLines;

ViInt32 CollectApiLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_apiLines.emplace_back(line);
    return 0;
}

} // namespace

// The service functions over a crate of two modules (slots 3 and 7) behind
// the Alma bridge's stand-in, found and opened by MorvnA0_findDevices.
class MorvnA0DevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
        UsePorts();
        ViInt32 found = 0;
        ASSERT_EQ(MorvnA0_findDevices(0, &found), 0);
        ASSERT_EQ(found, 2);
    }
    void TearDown() override
    {
        DDrIOInterface::Delete(false);
        DDrAlmaNode::SetProcessPort(nullptr);
    }

    void UsePorts()
    {
        DDrIOInterface::Get()->SetVmeBridgePort(rig.port);
        DDrIOInterface::Get()->SetKernelModulePort(kernelPort);
    }
    // Through the library's own key, as a service program releases it.
    static void ReleaseLock()
    {
        ViInt32 version = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &version);
        ASSERT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    }

    // The list waits of the EEPROM reads cost nothing.
    const TestWaitClock clock;
    TestVmeRig rig{{3, 7}};
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort kernelPort{kernel};
};

TEST_F(MorvnA0DevicesTest, EveryFunctionChecksItsArgumentsInOrderBeforeTheLock)
{
    ViUInt32 value = 0;
    std::array<ViInt32, 4> data{};
    ViInt32 count = 0;
    std::array<char, 600> image{};
    char text[64];
    struct Row
    {
        const char* call;
        std::function<ViStatus()> run;
        ViStatus expected;
    };
    const std::vector<Row> rows{
        {"find: select 2", [&] { return MorvnA0_findDevices(2, &count); }, VI_ERROR_PARAMETER1},
        {"find: select -1", [&] { return MorvnA0_findDevices(-1, &count); }, VI_ERROR_PARAMETER1},
        {"find: no count", [&] { return MorvnA0_findDevices(0, nullptr); }, VI_ERROR_PARAMETER2},
        {"show: format 2", [&] { return MorvnA0_showDevices(2, &count, text, 64); }, VI_ERROR_PARAMETER1},
        {"show: no count", [&] { return MorvnA0_showDevices(0, nullptr, text, 64); }, VI_ERROR_PARAMETER2},
        {"show: no text", [&] { return MorvnA0_showDevices(0, &count, nullptr, 64); }, VI_ERROR_PARAMETER3},
        {"show: size 0", [&] { return MorvnA0_showDevices(0, &count, text, 0); }, VI_ERROR_PARAMETER4},
        {"info: index 2", [&] { return MorvnA0_deviceGetInfo(2, 0, 0, text, 64); }, VI_ERROR_PARAMETER1},
        {"info: type 10", [&] { return MorvnA0_deviceGetInfo(0, 10, 0, text, 64); }, VI_ERROR_PARAMETER2},
        {"info: reread 2", [&] { return MorvnA0_deviceGetInfo(0, 0, 2, text, 64); }, VI_ERROR_PARAMETER3},
        {"info: no text", [&] { return MorvnA0_deviceGetInfo(0, 0, 0, nullptr, 64); }, VI_ERROR_PARAMETER4},
        {"info: size 0", [&] { return MorvnA0_deviceGetInfo(0, 0, 0, text, 0); }, VI_ERROR_PARAMETER5},
        {"config: index -1", [&] { return MorvnA0_deviceReadConfigZone(-1, 0, &value); },
         VI_ERROR_PARAMETER1},
        {"config: offset -4", [&] { return MorvnA0_deviceReadConfigZone(0, -4, &value); },
         VI_ERROR_PARAMETER2},
        {"config: offset 256", [&] { return MorvnA0_deviceReadConfigZone(0, 256, &value); },
         VI_ERROR_PARAMETER2},
        {"config: no value", [&] { return MorvnA0_deviceReadConfigZone(0, 0, nullptr); },
         VI_ERROR_PARAMETER3},
        {"config: lock", [&] { return MorvnA0_deviceReadConfigZone(0, 252, &value); },
         MORVANE_ERROR_NO_ACCESS},
        {"config write: offset 256", [&] { return MorvnA0_deviceWriteConfigZone(0, 256, 0); },
         VI_ERROR_PARAMETER2},
        {"bar0: offset 256", [&] { return MorvnA0_deviceReadBAR0Zone(0, 256, &value); }, VI_ERROR_PARAMETER2},
        {"bar0: no value", [&] { return MorvnA0_deviceReadBAR0Zone(0, 0, nullptr); }, VI_ERROR_PARAMETER3},
        {"bar0 write: lock", [&] { return MorvnA0_deviceWriteBAR0Zone(0, 252, 0); }, MORVANE_ERROR_NO_ACCESS},
        {"bar1: offset 0x8000", [&] { return MorvnA0_deviceReadBAR1Zone(0, 0x8000, &value); },
         VI_ERROR_PARAMETER2},
        {"bar1 write: offset -1", [&] { return MorvnA0_deviceWriteBAR1Zone(0, -1, 0); }, VI_ERROR_PARAMETER2},
        {"bar1: lock", [&] { return MorvnA0_deviceReadBAR1Zone(0, 0x7FFC, &value); },
         MORVANE_ERROR_NO_ACCESS},
        {"bar2: offset 256", [&] { return MorvnA0_deviceReadBAR2Zone(0, 256, &value); }, VI_ERROR_PARAMETER2},
        {"bar2: no value", [&] { return MorvnA0_deviceReadBAR2Zone(0, 255, nullptr); }, VI_ERROR_PARAMETER3},
        {"bar2: lock", [&] { return MorvnA0_deviceReadBAR2Zone(0, 255, &value); }, MORVANE_ERROR_NO_ACCESS},
        {"block: index 5", [&] { return MorvnA0_deviceBlockRead(5, data.data(), 16, 0, 1, &count, 0); },
         VI_ERROR_PARAMETER1},
        {"block: no data", [&] { return MorvnA0_deviceBlockRead(0, nullptr, 16, 0, 1, &count, 0); },
         VI_ERROR_PARAMETER2},
        {"block: size 3", [&] { return MorvnA0_deviceBlockRead(0, data.data(), 3, 0, 1, &count, 0); },
         VI_ERROR_PARAMETER3},
        {"block: address -4", [&] { return MorvnA0_deviceBlockRead(0, data.data(), 16, -4, 1, &count, 0); },
         VI_ERROR_PARAMETER4},
        {"block: no words", [&] { return MorvnA0_deviceBlockRead(0, data.data(), 16, 0, 0, &count, 0); },
         VI_ERROR_PARAMETER5},
        {"block: no count", [&] { return MorvnA0_deviceBlockRead(0, data.data(), 16, 0, 1, nullptr, 0); },
         VI_ERROR_PARAMETER6},
        {"block: 4 bytes for 2 words",
         [&] { return MorvnA0_deviceBlockRead(0, data.data(), 4, 0, 2, &count, 0); },
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"block: 4 x words wraps 32 bits",
         [&] { return MorvnA0_deviceBlockRead(0, data.data(), 16, 0, 0x40000001, &count, 0); },
         MORVANE_ERROR_BUFFER_OVERFLOW},
        {"block: lock", [&] { return MorvnA0_deviceBlockRead(0, data.data(), 16, 0, 4, &count, 0); },
         MORVANE_ERROR_NO_ACCESS},
        {"dma: no count is fine", [&] { return MorvnA0_deviceDMARead(0, data.data(), 16, 0, 4, nullptr); },
         MORVANE_ERROR_NO_ACCESS},
        {"write: no data", [&] { return MorvnA0_deviceBlockWrite(0, nullptr, 0, 1, 0); },
         VI_ERROR_PARAMETER2},
        {"write: address -1", [&] { return MorvnA0_deviceBlockWrite(0, data.data(), -1, 1, 0); },
         VI_ERROR_PARAMETER3},
        {"write: no words", [&] { return MorvnA0_deviceBlockWrite(0, data.data(), 0, 0, 0); },
         VI_ERROR_PARAMETER4},
        {"write: lock", [&] { return MorvnA0_deviceBlockWrite(0, data.data(), 0, 1, 0); },
         MORVANE_ERROR_NO_ACCESS},
        {"interrupts: index 2", [&] { return MorvnA0_deviceInterruptInit(2); }, VI_ERROR_PARAMETER1},
        {"interrupts: lock", [&] { return MorvnA0_deviceInterruptInit(1); }, MORVANE_ERROR_NO_ACCESS},
        {"acq wait: 0 ms", [&] { return MorvnA0_deviceInterruptWaitAcqEnd(0, 0); }, VI_ERROR_PARAMETER2},
        {"proc wait: -1 ms", [&] { return MorvnA0_deviceInterruptWaitProcEnd(0, -1); }, VI_ERROR_PARAMETER2},
        {"proc wait: lock", [&] { return MorvnA0_deviceInterruptWaitProcEnd(0, 5); },
         MORVANE_ERROR_NO_ACCESS},
        {"cpld: no file", [&] { return MorvnA0_deviceProgramMainCPLD(0, nullptr); }, VI_ERROR_PARAMETER2},
        {"cpld: lock", [&] { return MorvnA0_deviceProgramMainCPLD(0, "x.jed"); }, MORVANE_ERROR_NO_ACCESS},
        {"eeprom read: reserved", [&] { return MorvnA0_deviceEepromRead(0, 1, 0, image.data(), 512); },
         VI_ERROR_PARAMETER2},
        {"eeprom read: reread 2", [&] { return MorvnA0_deviceEepromRead(0, 0, 2, image.data(), 512); },
         VI_ERROR_PARAMETER3},
        {"eeprom read: no image", [&] { return MorvnA0_deviceEepromRead(0, 0, 0, nullptr, 512); },
         VI_ERROR_PARAMETER4},
        {"eeprom read: 511 bytes", [&] { return MorvnA0_deviceEepromRead(0, 0, 0, image.data(), 511); },
         VI_ERROR_PARAMETER5},
        {"eeprom read: negative size", [&] { return MorvnA0_deviceEepromRead(0, 0, 0, image.data(), -1); },
         VI_ERROR_PARAMETER5},
        {"eeprom read: lock", [&] { return MorvnA0_deviceEepromRead(0, 0, 0, image.data(), 512); },
         MORVANE_ERROR_NO_ACCESS},
        {"eeprom write: as given 2",
         [&] { return MorvnA0_deviceEepromWrite(0, 2, 0, reinterpret_cast<ViInt32*>(image.data()), 512); },
         VI_ERROR_PARAMETER2},
        {"eeprom write: reserved",
         [&] { return MorvnA0_deviceEepromWrite(0, 0, 1, reinterpret_cast<ViInt32*>(image.data()), 512); },
         VI_ERROR_PARAMETER3},
        {"eeprom write: no image", [&] { return MorvnA0_deviceEepromWrite(0, 0, 0, nullptr, 512); },
         VI_ERROR_PARAMETER4},
        {"eeprom write: 513 bytes",
         [&] { return MorvnA0_deviceEepromWrite(0, 0, 0, reinterpret_cast<ViInt32*>(image.data()), 513); },
         VI_ERROR_PARAMETER5},
        {"eeprom write: lock",
         [&] { return MorvnA0_deviceEepromWrite(0, 0, 0, reinterpret_cast<ViInt32*>(image.data()), 512); },
         MORVANE_ERROR_NO_ACCESS},
    };
    ASSERT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn());
    for (const Row& row : rows) {
        EXPECT_EQ(row.run(), row.expected) << row.call;
    }
    EXPECT_EQ(data, (std::array<ViInt32, 4>{})) << "nothing was read";
}

TEST_F(MorvnA0DevicesTest, TheCratesModulesAreReachedThroughTheirZonesBlocksAndWaits)
{
    ReleaseLock();
    pcimodel::PciModule& module = *rig.modules[1];
    EXPECT_EQ(MorvnA0_deviceWriteBAR1Zone(1, 0x200, 0xFACE), 0);
    uint32_t word = 0;
    module.ReadDirect(0x200, word);
    EXPECT_EQ(word, 0xFACEu);
    ViUInt32 value = 0;
    EXPECT_EQ(MorvnA0_deviceReadBAR1Zone(1, 0x200, &value), 0);
    EXPECT_EQ(value, 0xFACEu);
    EXPECT_EQ(MorvnA0_deviceWriteBAR0Zone(1, 0x40, 0x77), 0);
    EXPECT_EQ(MorvnA0_deviceReadBAR0Zone(1, 0x40, &value), 0);
    EXPECT_EQ(value, 0x77u);
    rig.crate.Slot(7)->Bar2()[63] = 0xB2;
    EXPECT_EQ(MorvnA0_deviceReadBAR2Zone(1, 252, &value), 0);
    EXPECT_EQ(value, 0xB2u);

    std::vector<ViInt32> data(64);
    ViInt32 bytes = 0;
    EXPECT_EQ(MorvnA0_deviceBlockRead(1, data.data(), 256, TestVmeRig::DataPort, 64, &bytes, 0), 0);
    EXPECT_EQ(bytes, 256);
    EXPECT_EQ(data[63], 63);
    EXPECT_EQ(MorvnA0_deviceDMARead(1, data.data(), 256, TestVmeRig::DataPort, 64, nullptr), 0);
    EXPECT_EQ(data[0], 64) << "the memory streams on";
    const std::vector<ViInt32> words{1, 2, 3};
    EXPECT_EQ(MorvnA0_deviceBlockWrite(1, words.data(), 0x300 + 0x40, 3, 0), 0);
    module.ReadDirect(0x340, word);
    EXPECT_EQ(word, 3u) << "the words go to one address";

    EXPECT_EQ(MorvnA0_deviceInterruptInit(1), 0);
    module.SignalProcessingEnd();
    EXPECT_EQ(MorvnA0_deviceInterruptWaitProcEnd(1, 1000), 0);
    module.WriteDirect(0x300, 0x10000);
    EXPECT_EQ(MorvnA0_deviceInterruptWaitAcqEnd(1, 1), MORVANE_ERROR_WAIT_TIMEOUT) << "still busy: bit 15";

    std::array<int32_t, 160> image{};
    EXPECT_EQ(MorvnA0_deviceEepromRead(1, 0, 1, image.data(), 600), 0);
    const auto expected = TestModuleImage::Of("KV360", 7);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
    EXPECT_EQ(image[128], 0) << "512 bytes at most";
}

// A VME module's configuration word goes through a window the bridge maps
// for that word: when the bridge refuses it, the call fails instead of
// answering a word it never read.
TEST_F(MorvnA0DevicesTest, AConfigurationWordTheBridgeCannotReachIsNotReportedRead)
{
    ReleaseLock();
    ViUInt32 value = 0x5A5A5A5A;
    ASSERT_EQ(MorvnA0_deviceReadConfigZone(0, 0, &value), 0);
    const ViUInt32 reached = value;
    rig.node.Refuse(vmemodel::AlmaNode::MmapRequest, 1);
    EXPECT_EQ(MorvnA0_deviceReadConfigZone(0, 0, &value), MORVANE_ERROR_IO_VME_ACCESS);
    rig.node.Refuse(vmemodel::AlmaNode::VmeChannelAlloc, 1);
    EXPECT_EQ(MorvnA0_deviceWriteConfigZone(0, 0x40, 1), MORVANE_ERROR_IO_VME_CONFIG);
    EXPECT_EQ(MorvnA0_deviceReadConfigZone(0, 0, &value), 0);
    EXPECT_EQ(value, reached);
}

// A processing wait whose interrupt level the bridge will not enable could
// never see its module's end: it fails at once as a hardware failure (not a
// time-out of a module that had ended), and the end is left to the next wait.
TEST_F(MorvnA0DevicesTest, AProcessingWaitTheBridgeCannotArmFailsAndLeavesTheEndToTheNextWait)
{
    ReleaseLock();
    ASSERT_EQ(MorvnA0_deviceInterruptInit(1), 0);
    rig.modules[1]->SignalProcessingEnd();
    rig.node.Refuse(vmemodel::AlmaNode::VmeIntControl, 1);
    EXPECT_EQ(MorvnA0_deviceInterruptWaitProcEnd(1, 100), MORVANE_ERROR_HW_FAILURE);
    EXPECT_EQ(MorvnA0_deviceInterruptWaitProcEnd(1, 100), 0);
}

// A processing wait that the bridge ends with an error of its own after the
// module had ended answers that end: its acknowledge clears it, so a
// time-out here would lose it (the next wait then sees no end).
TEST_F(MorvnA0DevicesTest, AProcessingWaitTheBridgeEndsAnswersTheModulesEnd)
{
    ReleaseLock();
    ASSERT_EQ(MorvnA0_deviceInterruptInit(1), 0);
    rig.modules[1]->SignalProcessingEnd();
    rig.node.Refuse(vmemodel::AlmaNode::VmeIntrWait, 1);
    EXPECT_EQ(MorvnA0_deviceInterruptWaitProcEnd(1, 100), 0);
    rig.node.Refuse(vmemodel::AlmaNode::VmeIntrWait, 1);
    EXPECT_EQ(MorvnA0_deviceInterruptWaitProcEnd(1, 100), MORVANE_ERROR_WAIT_TIMEOUT) << "no end is left";
}

TEST_F(MorvnA0DevicesTest, TheEepromIsWrittenThroughTheBridgeAndReadBack)
{
    ReleaseLock();
    auto image = TestModuleImage::Of("KV360", 99);
    EXPECT_EQ(MorvnA0_deviceEepromWrite(0, 0, 0, image.data(), 512), 0);
    std::array<ViInt32, 128> read{};
    EXPECT_EQ(MorvnA0_deviceEepromRead(0, 0, 0, read.data(), 512), 0);
    EXPECT_EQ(read[5], TestModuleImage::Of("KV360", 3)[5]) << "without a reread the kept image";
    EXPECT_EQ(MorvnA0_deviceEepromRead(0, 0, 1, read.data(), 512), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), read.begin())) << "read again from the module";
}

// The notices around the write go to a standard output that nobody reads
// any more ("| head" that has gone): the host is not ended by SIGPIPE
// before or between the writes of the image, and the image is written.
TEST_F(MorvnA0DevicesTest, TheEepromIsWrittenForAHostWhoseStandardOutputIsDead)
{
    ReleaseLock();
    auto image = TestModuleImage::Of("KV360", 98);
    EXPECT_EQ(DeadStreamChild::Run(STDOUT_FILENO,
                                   [&] {
                                       std::array<ViInt32, 128> read{};
                                       if (MorvnA0_deviceEepromWrite(0, 0, 0, image.data(), 512) != 0 ||
                                           MorvnA0_deviceEepromRead(0, 0, 1, read.data(), 512) != 0) {
                                           return 1;
                                       }
                                       return std::equal(image.begin(), image.end(), read.begin()) ? 0 : 2;
                                   }),
              "exit code 0");
}

TEST_F(MorvnA0DevicesTest, TextsListTheDevicesAndTheirInformation)
{
    ViInt32 count = 0;
    std::vector<char> text(4096);
    EXPECT_EQ(MorvnA0_showDevices(1, &count, text.data(), 4096), 0);
    EXPECT_EQ(std::string(text.data()),
              "Resource Name,Dev Name,Dev Nbr,Dev Type, Bus#,Slot#,Serial Nbr,EEPROM,CPLD,CtrlAddr(phys),"
              "CtrlBase(virt),CtrlSize,DirectAddr(phys),DirectBase(virt),DirectSize");
    EXPECT_EQ(MorvnA0_showDevices(0, &count, text.data(), 4096), 0);
    const std::string lines(text.data());
    EXPECT_EQ(lines.rfind("\\SBS0\\VME0\\INSTR3,KV360,0x0,", 0), 0u) << lines;
    EXPECT_NE(lines.find("\n\\SBS0\\VME0\\INSTR7,KV360,0x1,"), std::string::npos) << lines;
    EXPECT_NE(lines.find(",0xcff08000,"), std::string::npos) << "the control window's bus address";
    EXPECT_EQ(MorvnA0_deviceGetInfo(1, 1, 0, text.data(), 64), 0);
    EXPECT_STREQ(text.data(), "BusVME");
    EXPECT_EQ(MorvnA0_deviceGetInfo(0, 9, 0, text.data(), 64), 0);
    EXPECT_STREQ(text.data(), "BusVME has no 'config string' implemented.");
    EXPECT_EQ(MorvnA0_deviceGetInfo(0, 0, 0, text.data(), 6), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_STREQ(text.data(), "\\SBS0");
}

TEST_F(MorvnA0DevicesTest, CallsAndTheirFailuresAreLoggedUnderTheirOwnNames)
{
    DDrIOInterface& io = *DDrIOInterface::Get();
    ASSERT_EQ(io.SetAttrLong(0, "logApiEnabled", 1, false).GetCode(), 0);
    ASSERT_EQ(io.SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), 0);
    ASSERT_EQ(io.SetAttrCallBackString(0, "logMvDrv4File", CollectApiLine, nullptr).GetCode(), 0);
    g_apiLines.clear();
    EXPECT_EQ(MorvnA0_deviceInterruptInit(7), VI_ERROR_PARAMETER1);
    EXPECT_EQ(MorvnA0_deviceWriteBAR1Zone(1, 0x10, 0xAB), MORVANE_ERROR_NO_ACCESS);
    MorvnA0_deviceCloseAll();
    const std::vector<std::string> expected{
        "MorvnA0_deviceInitInterrupts(7)\n",
        "Previous API call returned a non 0 value: 0xbffc0001 (ERROR: Parameter 1 out of range)\n",
        "MorvnA0_deviceWriteBAR1Zone(1, 16, 0xab)\n",
        "Previous API call returned a non 0 value: 0xbffa4808 (ERROR: No Access)\n", "MorvnA0_closeAll()\n"};
    ASSERT_GE(g_apiLines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = g_apiLines[i];
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), expected[i].size())), expected[i]);
    }
}

TEST_F(MorvnA0DevicesTest, SearchOneIsTheVisaSearchAndBar2IsForVmeDevicesOnly)
{
    ASSERT_EQ(MorvnA0_deviceCloseAll(), 0);
    kernel.AddModule(TestKmodRig::MakeModule(0));
    UsePorts();
    ViInt32 count = -1;
    EXPECT_EQ(MorvnA0_findDevices(1, &count), 0);
    EXPECT_EQ(count, 0) << "VISA finds nothing here";
    ASSERT_EQ(MorvnA0_deviceCloseAll(), 0);
    UsePorts();
    EXPECT_EQ(MorvnA0_findDevices(0, &count), 0);
    ASSERT_EQ(count, 3) << "two VME modules and one PCI module";
    ViUInt32 value = 0;
    EXPECT_EQ(MorvnA0_deviceReadBAR2Zone(2, 256, &value), MORVANE_ERROR_NOT_SUPPORTED) << "before the offset";
    EXPECT_EQ(MorvnA0_deviceReadBAR2Zone(0, 256, &value), VI_ERROR_PARAMETER2);
}

TEST_F(MorvnA0DevicesTest, ASecondSearchReportsAndCloseAllAllowsANewOne)
{
    ViInt32 count = 0;
    EXPECT_EQ(MorvnA0_findDevices(0, &count), MORVANE_ERROR_ALREADY_OPEN);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(MorvnA0_deviceCloseAll(), 0);
    UsePorts();
    EXPECT_TRUE(DDrIOInterface::Get()->IsSafetyLockOn()) << "engaged again";
    EXPECT_EQ(MorvnA0_findDevices(0, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(MorvnA0_findDevices(1, &count), MORVANE_ERROR_ALREADY_OPEN)
        << "the VISA search is the same search";
}

// A service program's round trip through exported functions only: an image
// built for a model is written to a crate module once the key is given,
// read back, interpreted, and shown by a new search.
TEST_F(MorvnA0DevicesTest, ABuiltImageIsWrittenReadBackAndInterpreted)
{
    ViInt32 version = 0;
    const auto toggleLock = [&version] {
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &version);
    };
    const ViUInt8 corrections[13] = {};
    std::array<ViInt32, 128> image{};
    ViInt32 serialAddress = 0;
    ASSERT_EQ(MorvnA0_eepromBuildEx(1, "AB", 4321, 77, "M8M", corrections, nullptr, image.data(), 512,
                                    &serialAddress),
              MORVANE_ERROR_NO_ACCESS);
    toggleLock();
    ASSERT_EQ(MorvnA0_eepromBuildEx(1, "AB", 4321, 77, "M8M", corrections, nullptr, image.data(), 512,
                                    &serialAddress),
              VI_SUCCESS);
    toggleLock();
    EXPECT_EQ(MorvnA0_deviceEepromWrite(0, 0, 0, image.data(), 512), MORVANE_ERROR_NO_ACCESS);
    toggleLock();
    ASSERT_EQ(MorvnA0_deviceEepromWrite(0, 0, 0, image.data(), 512), VI_SUCCESS);

    std::array<ViInt32, 128> read{};
    ASSERT_EQ(MorvnA0_deviceEepromRead(0, 0, 1, read.data(), 512), VI_SUCCESS);
    EXPECT_EQ(read, image);
    ViInt32 model = 0;
    ViInt32 serialNumber = 0;
    ViInt32 cpld = 0;
    char serial[8];
    char options[64];
    char tdc[13];
    char versionText[16];
    ASSERT_EQ(MorvnA0_eepromInterpretEx(read.data(), 512, &model, serial, sizeof serial, &serialNumber, &cpld,
                                        options, sizeof options, tdc, sizeof tdc, nullptr, 0, versionText,
                                        sizeof versionText),
              VI_SUCCESS);
    EXPECT_EQ(model, 1);
    EXPECT_STREQ(serial, "AB");
    EXPECT_EQ(serialNumber, 4321);
    EXPECT_EQ(cpld, 77);
    EXPECT_STREQ(options, "M8M");
    char layout[16];
    ASSERT_EQ(MorvnA0_eepromGetInfo(1, 0, layout, sizeof layout), VI_SUCCESS);
    EXPECT_STREQ(versionText, layout);

    ASSERT_EQ(MorvnA0_deviceCloseAll(), VI_SUCCESS);
    UsePorts();
    ViInt32 count = 0;
    ASSERT_EQ(MorvnA0_findDevices(0, &count), VI_SUCCESS);
    std::vector<char> text(4096);
    ASSERT_EQ(MorvnA0_showDevices(0, &count, text.data(), 4096), VI_SUCCESS);
    EXPECT_EQ(std::string(text.data()).rfind("\\SBS0\\VME0\\INSTR3,KV360,0x0,", 0), 0u);
    // Serial, EEPROM layout version and the CPLD version the image carries.
    EXPECT_NE(std::string(text.data()).find(std::string(",AB4321,") + versionText + ",77,"),
              std::string::npos)
        << text.data();

    toggleLock();
    MvModelInfo info{};
    char names[256];
    ViUInt32 index = 1;
    while (MorvnA0_eepromGetMvModel(index, &info, names, sizeof names) == VI_SUCCESS) {
        ++index;
    }
    EXPECT_EQ(index, 92u);
    EXPECT_EQ(MorvnA0_eepromGetMvModel(index, &info, names, sizeof names), VI_ERROR_PARAMETER1);
}
