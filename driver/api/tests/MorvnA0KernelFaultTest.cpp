#include "DDrIOInterface.h"
#include "KernelModule.h"
#include "MvDrvA0Devices.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "TestKmodPort.h"
#include "TestKmodRig.h"
#include "TestWaitClock.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <functional>
#include <vector>

// The service functions over a PCI and a PCIe module behind the kernel
// module's stand-in, found by MorvnA0_findDevices, with the safety lock
// released.
class MorvnA0KernelFault : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
        for (size_t index = 0; index < 2; ++index) {
            kernel.AddModule(TestKmodRig::MakeModule(index));
        }
        DDrIOInterface::Get()->SetKernelModulePort(port);
        ViInt32 found = 0;
        ASSERT_EQ(MorvnA0_findDevices(0, &found), 0);
        ASSERT_EQ(found, 2);
        ViInt32 version = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &version);
        ASSERT_FALSE(DDrIOInterface::Get()->IsSafetyLockOn());
    }
    void TearDown() override { DDrIOInterface::Delete(false); }

    const TestWaitClock clock;
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort port{kernel};
};

// Whichever of a call's requests the kernel module fails, the call answers
// that the device is off (never success), and the same call then succeeds:
// a failed request leaves nothing behind that trips the next one.
TEST_F(MorvnA0KernelFault, EveryFailedRequestOfACallIsReportedAndTheNextCallWorks)
{
    std::vector<ViInt32> data(64, 7);
    ViInt32 bytes = 0;
    ViUInt32 value = 0;
    struct Case
    {
        const char* what;
        std::function<ViStatus(ViInt32 device)> call;
    };
    const std::vector<Case> cases = {
        {"ReadConfigZone", [&](ViInt32 device) { return MorvnA0_deviceReadConfigZone(device, 0, &value); }},
        {"WriteConfigZone", [&](ViInt32 device) { return MorvnA0_deviceWriteConfigZone(device, 0x40, 1); }},
        {"ReadBAR0Zone", [&](ViInt32 device) { return MorvnA0_deviceReadBAR0Zone(device, 0x40, &value); }},
        {"WriteBAR0Zone", [&](ViInt32 device) { return MorvnA0_deviceWriteBAR0Zone(device, 0x40, 0x77); }},
        {"ReadBAR1Zone", [&](ViInt32 device) { return MorvnA0_deviceReadBAR1Zone(device, 0x200, &value); }},
        {"WriteBAR1Zone", [&](ViInt32 device) { return MorvnA0_deviceWriteBAR1Zone(device, 0x200, 0xFACE); }},
        {"BlockRead",
         [&](ViInt32 device) {
             return MorvnA0_deviceBlockRead(device, data.data(), 256, 0x1000, 64, &bytes, 0);
         }},
        {"DMARead",
         [&](ViInt32 device) {
             return MorvnA0_deviceDMARead(device, data.data(), 256, 0x1000, 64, nullptr);
         }},
        {"BlockWrite",
         [&](ViInt32 device) { return MorvnA0_deviceBlockWrite(device, data.data(), 0x340, 3, 0); }},
        {"InterruptInit", [&](ViInt32 device) { return MorvnA0_deviceInterruptInit(device); }},
    };
    for (ViInt32 device = 0; device < 2; ++device) {
        for (const Case& c : cases) {
            const size_t before = kernel.Journal().size();
            ASSERT_EQ(c.call(device), VI_SUCCESS) << c.what << ", device " << device;
            const auto requests = static_cast<uint32_t>(kernel.Journal().size() - before);
            ASSERT_GT(requests, 0u) << c.what;
            for (uint32_t failing = 0; failing < requests; ++failing) {
                kernel.InjectFault({kmod::KernelModule::AnyRequest, EIO, failing, 1,
                                    kmod::KernelModule::BeforeFirstOperation});
                EXPECT_EQ(c.call(device), MORVANE_ERROR_IO_DEVICE_OFF)
                    << c.what << ", device " << device << ", request " << failing + 1 << " of " << requests;
                EXPECT_EQ(c.call(device), VI_SUCCESS)
                    << c.what << ", device " << device << ", after request " << failing + 1 << " failed";
            }
        }
    }
}

// The service functions keep open every device they found: the modules stay
// this process's to count and open as instruments, and the devices not
// opened as instruments stay open for the service functions.
TEST_F(MorvnA0KernelFault, ModulesTheServiceFunctionsFoundAreCountedAndOpened)
{
    ViInt32 count = -1;
    ASSERT_EQ(Morvn_getNbrInstruments(&count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &handle), VI_SUCCESS);
    ViInt32 serial = 0;
    ViInt32 bus = -1;
    ViInt32 slot = -1;
    char name[32] = {};
    EXPECT_EQ(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS);
    EXPECT_STREQ(name, "KV360");
    ViUInt32 value = 0;
    EXPECT_EQ(MorvnA0_deviceReadConfigZone(1, 0, &value), VI_SUCCESS);
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
}

// The devices the service functions found stay theirs while instruments
// come and go on them: an instrument opened on a device and closed again
// leaves it open for the service functions, each time.
TEST_F(MorvnA0KernelFault, AClosedInstrumentLeavesTheServiceFunctionsTheirDevices)
{
    for (int round = 0; round < 2; ++round) {
        ViSession handle = 0;
        ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", VI_FALSE, VI_FALSE, "Cal=0", &handle), VI_SUCCESS)
            << round;
        ASSERT_EQ(Morvn_close(handle), VI_SUCCESS) << round;
        for (ViInt32 device = 0; device < 2; ++device) {
            ViUInt32 value = 0;
            EXPECT_EQ(MorvnA0_deviceReadConfigZone(device, 0, &value), VI_SUCCESS)
                << "round " << round << ", device " << device;
        }
        ViInt32 count = -1;
        EXPECT_EQ(Morvn_getNbrInstruments(&count), VI_SUCCESS) << round;
        EXPECT_EQ(count, 2) << round;
    }
}

// The kernel module opens a module's node but refuses to describe it: the
// search skips the module, and gives its node back. Kept open, the module
// stayed this process's for its whole life, and every other program was told
// that another process holds it.
TEST(MorvnKernelFaultSearch, AModuleWhoseOpenFailsCriticallyIsNotKeptOpen)
{
    ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
    const TestWaitClock clock;
    kmod::KernelModule kernel{kmod::KernelModule::Layout::PerDeviceNodes};
    TestKmodPort port{kernel};
    for (size_t index = 0; index < 2; ++index) {
        kernel.AddModule(TestKmodRig::MakeModule(index));
    }
    DDrIOInterface::Get()->SetKernelModulePort(port);
    constexpr uint32_t GetResources = 0x80002040;
    kernel.InjectFault({GetResources, EPERM, 0, 1});
    ViInt32 count = -1;
    EXPECT_EQ(Morvn_getNbrInstruments(&count), static_cast<ViStatus>(MORVANE_ERROR_NOT_SUPPORTED));
    EXPECT_EQ(count, 1) << "the other module is counted";
    const int other = kernel.Open("/dev/morvn0", O_RDWR);
    EXPECT_GE(other, 0) << "another program may open the skipped module";
    if (other >= 0) {
        kernel.Close(other);
    }
    EXPECT_EQ(Morvn_closeAll(), VI_SUCCESS);
    DDrIOInterface::Delete(false);
}
