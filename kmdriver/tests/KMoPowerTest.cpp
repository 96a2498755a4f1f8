#include "DDrIOCtl.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"
#include "KernelProbe.h"

#include <gtest/gtest.h>

namespace {

uint32_t ConfigWord(pcimodel::PciModule& module, uint32_t offset)
{
    uint32_t value = 0;
    module.ReadConfig(offset, value);
    return value;
}

uint32_t ControlWord(pcimodel::PciModule& module, uint32_t offset)
{
    uint32_t value = 0;
    module.ReadControl(offset, value);
    return value;
}

void ExpectRestored(KMoTestRig& rig, uint32_t directBar)
{
    EXPECT_EQ(ConfigWord(rig.module, 0x10), static_cast<uint32_t>(rig.bus.ControlPhysical()));
    EXPECT_EQ(ConfigWord(rig.module, directBar), static_cast<uint32_t>(rig.bus.DirectPhysical()));
    EXPECT_EQ(ConfigWord(rig.module, 0x04) & 7u, 7u);
    EXPECT_EQ(rig.module.PowerState(), 0u);
    EXPECT_EQ(ControlWord(rig.module, KMoRegIntcsr) & KMoIntcsrEnables, KMoIntcsrEnables);
}

} // namespace

TEST(KMoPower, TheSystemMayNotSleepWhileAClientHasInitialised)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.QuerySystemPower(rig.bus, PowerSystemSleeping3), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(rig.pnp.QueryDevicePower(rig.bus, PowerDeviceD3), STATUS_UNSUCCESSFUL);
    ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.QuerySystemPower(rig.bus, PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.WaitWake(rig.bus), STATUS_NOT_SUPPORTED);
}

TEST(KMoPower, ASleepAndWakeCycleWithoutClientRestoresTheDevice)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    PDEVICE_OBJECT fdo = rig.FunctionDevice();
    ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(rig.Extension()->devicePower, PowerDeviceD3);
    EXPECT_EQ(wdm::PnpManager::RecordedPower(fdo), PowerDeviceD3);
    EXPECT_EQ(rig.module.PowerState(), 3u);
    EXPECT_EQ(ConfigWord(rig.module, 0x10), 0u) << "the module lost its configuration in D3";

    const uint64_t stalls = wdm::KernelProbe::StallCalls();
    ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemWorking), STATUS_SUCCESS);
    EXPECT_EQ(rig.Extension()->devicePower, PowerSystemWorking);
    EXPECT_FALSE(rig.Extension()->deviceNeedReinit);
    ExpectRestored(rig, 0x14);
    EXPECT_EQ(wdm::KernelProbe::StallCalls(), stalls + 3) << "software reset and reload of bridge type 0";
    EXPECT_EQ(wdm::PnpManager::PowerRequests(fdo), wdm::PnpManager::PowerStarts(fdo));
    EXPECT_EQ(wdm::PnpManager::PowerRequests(fdo), 3u) << "two system requests and one device request";

    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_SUCCESS);
}

TEST(KMoPower, ASleepWithAnInitialisedClientNeedsANewInit)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemSleeping3), STATUS_SUCCESS);
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY) << "in D3";
    ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemWorking), STATUS_SUCCESS);
    EXPECT_TRUE(rig.Extension()->deviceNeedReinit);
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> refused{
        {IOCTL_READ, Words({0, 1})},
        {IOCTL_READ_FIXED, Words({0, 1})},
        {IOCTL_READ_WRITE, Words({0, 0})},
        {IOCTL_WRITE_BLK, Words({0, 0})},
        {IOCTL_WRITE_BLK_FIXED, Words({0, 0})},
        {IOCTL_ACQEND_WAITFOR, Words({0})},
        {IOCTL_PROCESS_WAITFOR, Words({0})},
    };
    for (const auto& [code, input] : refused) {
        EXPECT_EQ(rig.Call(code, input, 4), STATUS_DEVICE_NOT_READY) << std::hex << code;
    }
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(rig.CallDirect(IOCTL_READ_DMA, Words({KMoTestRig::DataPort, 4}), buffer.data(), 16),
              STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(rig.CallDirect(IOCTL_WRITE_DMA, Words({0, 4}), buffer.data(), 16), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(rig.Call(IOCTL_GET_VERSION, {}, 4), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_SUCCESS);
}

TEST(KMoPower, ClosingAfterAPowerDownBringsTheDeviceBackFirst)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_TRUE(rig.Extension()->deviceNeedReinit);
    ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Extension()->devicePower, PowerDeviceD0);
    EXPECT_FALSE(rig.Extension()->deviceInitialized);
    EXPECT_FALSE(rig.Extension()->deviceNeedReinit);
    ExpectRestored(rig, 0x14);
}

TEST(KMoPower, RestoreBarsPowersDownAndUpFromTheLastStartsResources)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Call(IOCTL_RESTORE_BARS, Words({0xFFFFFFFF}), 0), STATUS_SUCCESS);
    EXPECT_EQ(rig.module.PowerState(), 3u);
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY);
    ASSERT_EQ(rig.Call(IOCTL_RESTORE_BARS, Words({0}), 0), STATUS_SUCCESS);
    ExpectRestored(rig, 0x14);
    EXPECT_FALSE(rig.Extension()->deviceNeedReinit);
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_SUCCESS);
    EXPECT_EQ(rig.Call(IOCTL_RESTORE_BARS, Words({1}), 0), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(rig.Call(IOCTL_RESTORE_BARS, {}, 0), STATUS_INVALID_BUFFER_SIZE);
}

TEST(KMoPower, AnIoPortResourceMovesTheDirectWindowToRegister2)
{
    wdm::PciBusDevice::Setup setup;
    setup.ioPort = true;
    KMoTestRig rig(KMoTestRig::Plx9054, setup);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    EXPECT_FALSE(rig.Extension()->directInBar1);
    ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD0), STATUS_SUCCESS);
    ExpectRestored(rig, 0x18);
}

TEST(KMoPower, BridgeType1ClearsItsOwnPowerRegisterAndIsNotReset)
{
    KMoTestRig rig(0x0001);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS);
    EXPECT_EQ(ConfigWord(rig.module, 0x7C) & 3u, 3u);
    const uint64_t stalls = wdm::KernelProbe::StallCalls();
    // The wake sends no device request: the driver's restore clears the state.
    ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemWorking), STATUS_SUCCESS);
    EXPECT_EQ(ConfigWord(rig.module, 0x7C) & 3u, 0u);
    EXPECT_EQ(wdm::KernelProbe::StallCalls(), stalls);
    ExpectRestored(rig, 0x14);
    EXPECT_EQ(ControlWord(rig.module, KMoRegMarbr) & KMoMarbrBit23, KMoMarbrBit23);
}

// Stopped, or surprise-removed with the handle still open, the device has
// no windows and no bus interface left: a power-up records the state and
// restores nothing, and a new start sets the device up again, in D0 with its
// windows assigned, however the device slept meanwhile.
TEST(KMoPower, APowerUpOfADeviceThatIsNotStartedOnlyRecordsTheState)
{
    const struct
    {
        const char* name;
        UCHAR release;
        bool systemWake;
    } cases[] = {
        {"surprise removal, system sleep and wake", IRP_MN_SURPRISE_REMOVAL, true},
        {"surprise removal, D3 then D0", IRP_MN_SURPRISE_REMOVAL, false},
        {"stop, system sleep and wake", IRP_MN_STOP_DEVICE, true},
        {"stop, D3 then D0", IRP_MN_STOP_DEVICE, false},
    };
    for (const auto& c : cases) {
        KMoTestRig rig;
        ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
        ASSERT_EQ(rig.pnp.Send(rig.bus, c.release), STATUS_SUCCESS) << c.name;
        if (c.systemWake) {
            ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemSleeping3), STATUS_SUCCESS) << c.name;
            EXPECT_EQ(rig.Extension()->devicePower, PowerDeviceD3) << c.name;
            ASSERT_EQ(rig.pnp.SetSystemPower(rig.bus, PowerSystemWorking), STATUS_SUCCESS) << c.name;
        } else {
            ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD3), STATUS_SUCCESS) << c.name;
            EXPECT_EQ(rig.Extension()->devicePower, PowerDeviceD3) << c.name;
            ASSERT_EQ(rig.pnp.SetDevicePower(rig.bus, PowerDeviceD0), STATUS_SUCCESS) << c.name;
        }
        EXPECT_EQ(rig.Extension()->devicePower, PowerDeviceD0) << c.name;
        EXPECT_EQ(ConfigWord(rig.module, 0x10), 0u) << c.name << ": nothing restored";
        EXPECT_EQ(rig.bus.InterfaceReferences(), 0) << c.name;
        EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY) << c.name;
        if (c.release == IRP_MN_STOP_DEVICE) {
            ASSERT_EQ(rig.pnp.Start(rig.bus), STATUS_SUCCESS) << c.name;
            EXPECT_EQ(rig.module.PowerState(), 0u) << c.name << ": the bus starts the device in D0";
            EXPECT_EQ(ConfigWord(rig.module, 0x10), static_cast<uint32_t>(rig.bus.ControlPhysical()))
                << c.name;
            EXPECT_EQ(ConfigWord(rig.module, 0x14), static_cast<uint32_t>(rig.bus.DirectPhysical()))
                << c.name;
            std::vector<uint8_t> reply;
            ASSERT_EQ(rig.Call(IOCTL_WRITE_BLK, Words({0x100, 1, 0x5A5A}), 0), STATUS_SUCCESS) << c.name;
            ASSERT_EQ(rig.Call(IOCTL_READ, Words({0x100, 1}), 4, &reply), STATUS_SUCCESS) << c.name;
            EXPECT_EQ(reply, Words({0x5A5A})) << c.name << ": the module answers";
        }
    }
}
