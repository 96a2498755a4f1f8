#include "DDrAlmaNode.h"
#include "DDrDesc.h"
#include "DDrDeviceVisaKob.h"
#include "DDrDeviceVisaPci.h"
#include "DDrDeviceVisaRq962c.h"
#include "DDrDeviceVme.h"
#include "DDrIOCtl.h"
#include "DDrIODriver.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "DDrVISA.h"
#include "FailingAllocationsScope.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "KernelModule.h"
#include "TestKmodPort.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_logLines;

ViInt32 CollectLogLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_logLines.emplace_back(line);
    return 0;
}

bool Logged(const std::string& text)
{
    return std::any_of(g_logLines.begin(), g_logLines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

// The device layer over a crate behind the Alma bridge's stand-in.
class DDrDeviceVmeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
        DDrIOInterface::Get()->SetVmeBridgePort(rig.port);
        DDrIOInterface::Get()->SetKernelModulePort(kernelPort);
    }
    void TearDown() override
    {
        DDrIOInterface::Delete(false);
        DDrAlmaNode::SetProcessPort(nullptr);
    }

    DDrDeviceVme& Found(int32_t index)
    {
        auto* const device = dynamic_cast<DDrDeviceVme*>(DDrIOInterface::Get()->GetDevice(index, false));
        EXPECT_NE(device, nullptr);
        return *device;
    }

    // The module in slot 7, opened, its interface register 0x68 holding
    // ListedWord.
    DDrDeviceVme& OpenedWithListedWord()
    {
        DDrIOInterface::Get()->FindDevices(DDrIOInterface::FindAll);
        DDrDeviceVme& device = Found(1);
        EXPECT_EQ(device.Open().GetCode(), 0);
        rig.crate.Slot(7)->Module().WriteControl(0x68, ListedWord);
        return device;
    }
    static constexpr uint32_t ListedWord = 0x900;
    // What a word that no read reached keeps.
    static constexpr uint32_t Kept = 0xA5A5A5A5;

    // The list waits of the EEPROM reads cost nothing.
    const TestWaitClock clock;
    TestVmeRig rig{{3, 7}};
    // No PCI module: the kernel module's search finds nothing.
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort kernelPort{kernel};
};

TEST_F(DDrDeviceVmeTest, TheSearchFindsTheCratesModulesAsVmeDevices)
{
    DDrIOInterface& io = *DDrIOInterface::Get();
    ASSERT_EQ(io.FindDevices(DDrIOInterface::FindAll).GetCode(), 0);
    ASSERT_EQ(io.GetNbrOfDevices(), 2u);
    DDrDeviceVme& device = Found(1);
    EXPECT_EQ(device.GetBusType(), DDrDevice::BusVME);
    EXPECT_EQ(device.GetBusString(), "BusVME");
    EXPECT_EQ(device.GetConfigString(), "BusVME has no 'config string' implemented.");
    EXPECT_EQ(device.GetFutureInstrID().GetId(), device.GetDeviceNb() + 0x2000);
    ASSERT_EQ(device.Open().GetCode(), 0);
    EXPECT_EQ(device.GetInitState(), DDrDevice::DescriptorRead);
    EXPECT_EQ(device.GetSlotNb(), 7);
    EXPECT_EQ(device.GetResourceName(), "\\SBS0\\VME0\\INSTR7");
    EXPECT_EQ(device.GetResources().directSize, 0x8000u);
    ASSERT_NE(device.GetDesc(), nullptr);
    rig.crate.Slot(7)->Module().WriteDirect(0x80, 0x1234);
    uint32_t value = 0;
    EXPECT_EQ(device.ReadBar1Zone(0x80, 1, &value).GetCode(), 0);
    EXPECT_EQ(value, 0x1234u);
    rig.crate.Slot(7)->Bar2()[3] = 0xB2B2;
    EXPECT_EQ(device.ReadBar2Zone(0x0C, &value), 0);
    EXPECT_EQ(value, 0xB2B2u);
    value = 5;
    EXPECT_EQ(device.ReadBar2Zone(0x100, &value), MORVANE_ERROR_IO_VME_ACCESS);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(device.Close().GetCode(), 0);

    EXPECT_EQ(io.FindDevices(DDrIOInterface::FindAll).GetCode(), MORVANE_ERROR_ALREADY_OPEN);
    EXPECT_EQ(io.CloseAllDevices().GetCode(), 0);
    EXPECT_EQ(io.FindDevices(DDrIOInterface::FindAll).GetCode(), 0) << "a new search after closing";
    EXPECT_EQ(io.GetNbrOfDevices(), 2u);
    EXPECT_EQ(Found(0).Open().GetCode(), 0);
}

TEST_F(DDrDeviceVmeTest, TheScanWritesEverySlotToTheVmeLog)
{
    DDrIOInterface& io = *DDrIOInterface::Get();
    ASSERT_EQ(io.SetAttrLong(0, "logVmeEnabled", 1, false).GetCode(), 0);
    ASSERT_EQ(io.SetAttrLong(0, "logMvDrv4CallBackEnabled", 1, false).GetCode(), 0);
    ASSERT_EQ(io.SetAttrCallBackString(0, "logMvDrv4File", CollectLogLine, nullptr).GetCode(), 0);
    g_logLines.clear();
    io.FindDevices(DDrIOInterface::FindAll);
    EXPECT_TRUE(Logged("IOVmeDriver::FindCards(): Slot 1 -> GeoID ffffffff (00000000)\n"));
    EXPECT_TRUE(Logged("IOVmeDriver::FindCards(): Slot 3 -> GeoID 00000018 (00000000)\n"));
    EXPECT_TRUE(Logged("IOVmeDriver::FindCards(): Slot 3 -> VendorID 014810e3 (00000000)\n"));
    EXPECT_TRUE(Logged("IOVmeDriver::InitCardVme(): Slot 7, BitSelect 18 -> VendorID 00014d56 (00000000)\n"));
    EXPECT_TRUE(Logged("IOVmeUni::InitCardPci(): BitSelect 18 => cff18000 cff10000 cff18100 cf100000\n"));
    EXPECT_TRUE(Logged("IOVmeDriver::InitCardVme(): Slot 7 => cff10000 cf100000\n"));
    EXPECT_FALSE(Logged("Slot 22")) << "slots 1 to 21 only";
    io.SetAttrLong(0, "logVmeEnabled", 0, false);
}

TEST_F(DDrDeviceVmeTest, PciOnlyAndVisaOnlySearchesLeaveTheCrate)
{
    DDrIOInterface& io = *DDrIOInterface::Get();
    EXPECT_EQ(io.FindDevices(DDrIOInterface::FindVisaOnly).GetCode(), 0);
    EXPECT_EQ(io.GetNbrOfDevices(), 0u);
    io.CloseAllDevices();
    io.FindDevices(DDrIOInterface::FindPciOnly);
    EXPECT_EQ(io.GetNbrOfDevices(), 0u);
    EXPECT_EQ(rig.node.Allocations(), 0u);
}

TEST_F(DDrDeviceVmeTest, OneThreadHoldsTheDeviceUntilAnyThreadClosesIt)
{
    DDrIOInterface::Get()->FindDevices(DDrIOInterface::FindAll);
    DDrDeviceVme& device = Found(0);
    ASSERT_EQ(device.Open().GetCode(), 0);
    EXPECT_EQ(device.Open().GetCode(), 0) << "again from the holding thread";
    DDrStatus other;
    std::thread([&] { other = device.Open(); }).join();
    EXPECT_EQ(other.GetCode(), MORVANE_ERROR_DEVICE_ALREADY_OPEN);
    std::thread([&] { device.Close(); }).join();
    EXPECT_FALSE(device.IsOpen());
    std::thread([&] { other = device.Open(); }).join();
    EXPECT_EQ(other.GetCode(), 0) << "a close from another thread freed it";
}

// An open whose first read runs out of memory leaves the device closed: left
// open, it held the device for the thread that opened it, and every open from
// another thread was told that another process holds the module.
TEST_F(DDrDeviceVmeTest, AnOpenWhoseReadRunsOutOfMemoryLeavesTheDeviceClosed)
{
    DDrIOInterface::Get()->FindDevices(DDrIOInterface::FindAll);
    DDrDeviceVme& device = Found(1);
    long threw = 0;
    for (long number = 1;; ++number) {
        bool thrown = false;
        bool reached = false;
        {
            const failing_allocations::FailingAllocations failing(number, true);
            try {
                device.Open();
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            reached = failing_allocations::failed;
        }
        if (!reached) {
            break;
        }
        if (thrown) {
            ++threw;
            EXPECT_FALSE(device.IsOpen()) << "allocation " << number;
            DDrStatus other;
            std::thread([&] { other = device.Open(); }).join();
            EXPECT_EQ(other.GetCode(), 0) << "allocation " << number;
        }
        device.Close();
    }
    EXPECT_GT(threw, 0);
}

// A list that the bridge ends at a configuration word fails, and the reads
// after that word leave their words as they were: the module sent none.
TEST_F(DDrDeviceVmeTest, AListTheBridgeEndsAtAConfigurationWordGivesNoWordsAfterIt)
{
    DDrDeviceVme& device = OpenedWithListedWord();
    uint32_t before = Kept;
    uint32_t configuration = Kept;
    uint32_t after = Kept;
    HW_ListExec list("configuration in the middle");
    ReadIfc(list, 0x68, 1, &before);
    ReadConfig(list, 0x00, &configuration);
    ReadIfc(list, 0x68, 1, &after);
    rig.node.Refuse(vmemodel::AlmaNode::MmapRequest, 1);
    EXPECT_EQ(list.Execute(device).GetCode(), MORVANE_ERROR_IO_VME_ACCESS);
    EXPECT_EQ(before, ListedWord);
    EXPECT_EQ(configuration, Kept);
    EXPECT_EQ(after, Kept) << "a word the module never sent";
    EXPECT_EQ(list.Execute(device).GetCode(), 0) << "the bridge reaches the word again";
    EXPECT_EQ(after, ListedWord);
}

// A list the bridge refuses for a word outside its windows reads nothing:
// the reads before that word leave their words as they were too.
TEST_F(DDrDeviceVmeTest, AListRefusedForAWordOutsideItsWindowsGivesNoWords)
{
    DDrDeviceVme& device = OpenedWithListedWord();
    uint32_t before = Kept;
    uint32_t outside = Kept;
    HW_ListExec list("configuration past its space");
    ReadIfc(list, 0x68, 1, &before);
    ReadConfig(list, 0x1000, &outside);
    EXPECT_NE(list.Execute(device).GetCode(), 0);
    EXPECT_EQ(before, Kept) << "a word the module never sent";
    EXPECT_EQ(outside, Kept);
}

TEST_F(DDrDeviceVmeTest, Bar2ReadsNeedAVmeDriverAndItsBridgeDevice)
{
    class OtherDriver : public DDrIODriver
    {
    };
    OtherDriver driver;
    DDrDeviceVme device(&driver, DDrIOInterface::Get()->GetLogFile(), 0);
    uint32_t value = 7;
    EXPECT_EQ(device.ReadBar2Zone(0, &value), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(value, 7u);
    uint32_t returned = 9;
    EXPECT_EQ(device.DeviceIOControl(IOCTL_GET_VERSION, nullptr, 0, &value, 4, &returned).GetCode(),
              MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(returned, 0u);
}

TEST_F(DDrDeviceVmeTest, VisaDevicesSucceedWithoutHardware)
{
    DDrVISA visa;
    DDrLogFile& log = DDrIOInterface::Get()->GetLogFile();
    DDrDeviceVisaPci pxi(visa, log, "PXI0::3::INSTR");
    DDrDeviceVisaKob kob(visa, log, "VXI0::2::INSTR", 4, nullptr);
    DDrDeviceVisaRq962c carrier(visa, log, "VXI0::5::INSTR", 1, 6, nullptr);
    struct Row
    {
        DDrDeviceVisa* device;
        DDrDevice::BusType bus;
        const char* text;
        int32_t id;
    };
    for (const Row& row :
         {Row{&pxi, DDrDevice::BusPXI_VISA, "BusPXI_VISA", pxi.GetDeviceNb() + 0x350000},
          Row{&kob, DDrDevice::BusVXI_KOB76x, "BusVXI_KOB76x", kob.GetDeviceNb() / 2 + 0x330000},
          Row{&carrier, DDrDevice::BusVXI_RQ962C, "BusVXI_RQ962C", carrier.GetDeviceNb() + 0x310000}}) {
        DDrDeviceVisa& device = *row.device;
        EXPECT_EQ(device.GetBusType(), row.bus);
        EXPECT_EQ(device.GetBusString(), row.text);
        EXPECT_EQ(device.GetFutureInstrID().GetId(), row.id);
        EXPECT_EQ(device.GetVisaHelper(), 0u);
        EXPECT_EQ(device.GetConfigString(), "Visa support is currently NOT Implemented for this OS!");
        uint32_t out = 0x55;
        uint32_t returned = 9;
        const uint32_t in[2] = {0x10, 1};
        EXPECT_EQ(device.DeviceIOControl(IOCTL_READ, in, 8, &out, 4, &returned).GetCode(), 0);
        EXPECT_EQ(returned, 0u);
        EXPECT_EQ(out, 0x55u);
        EXPECT_EQ(device.Open().GetCode(), 0);
        DDrStatus other;
        std::thread([&] { other = device.Open(); }).join();
        EXPECT_EQ(other.GetCode(), MORVANE_ERROR_DEVICE_ALREADY_OPEN);
        std::thread([&] { device.Close(); }).join();
        std::thread([&] { other = device.Open(); }).join();
        EXPECT_EQ(other.GetCode(), 0);
        EXPECT_FALSE(device.IsOpen());
    }
    EXPECT_EQ(pxi.SlotPosition(), 2);
    EXPECT_EQ(carrier.DmaToCompanionSlot(4, 0, nullptr).GetCode(), MORVANE_ERROR_VISA_DLL_NOT_FOUND);
    DDrIOInterface& io = *DDrIOInterface::Get();
    EXPECT_EQ(visa.DetectRQ962CCard(0, 1, false), 0);
    EXPECT_EQ(visa.FindOnVXI(io).GetCode(), 0);
    EXPECT_EQ(visa.FindOnPXI(io).GetCode(), 0);
}
