#include "DDrIOCtl.h"
#include "DDrIOResources.h"
#include "DDrIOWire.h"
#include "KMoDriver.h"
#include "KMoTestRig.h"
#include "KernelProbe.h"

#include <gtest/gtest.h>

#include <cstring>

using wdm::CallerToken;
using wdm::KernelProbe;

TEST(KMoDevice, AddingRegistersAnEnabledInterfaceAndStartingMapsTheWindows)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.pnp.AddDevice(rig.bus), STATUS_SUCCESS);
    EXPECT_EQ(wdm::IoManager::DeviceInterfaces(KMoInterfaceClassGuid).size(), 1u);
    EXPECT_EQ(rig.FunctionDevice()->DeviceType, KMoDeviceType);
    EXPECT_EQ(rig.FunctionDevice()->Flags & (DO_BUFFERED_IO | DO_DEVICE_INITIALIZING), DO_BUFFERED_IO);
    const int64_t mappings = KernelProbe::Mappings();
    ASSERT_EQ(rig.pnp.Start(rig.bus), STATUS_SUCCESS);
    EXPECT_EQ(KernelProbe::Mappings(), mappings + 2);
    const KMoDeviceExtension* ext = rig.Extension();
    EXPECT_TRUE(ext->deviceStarted);
    EXPECT_EQ(ext->bridgeType, 0u);
    EXPECT_EQ(ext->deviceId, 0x9054u);
    EXPECT_EQ(ext->descBlockSize, 4096u);
    EXPECT_EQ(ext->nbrMapRegisters, 256u);
    EXPECT_EQ(rig.bus.InterfaceReferences(), 1);
    uint32_t command = 0;
    rig.module.ReadConfig(0x04, command);
    EXPECT_EQ(command & 7u, 7u);
}

// A module whose decoders and bus mastering are off (as after a power-down
// or a firmware that leaves them so) is enabled by the start itself; the
// other command bits and the status word are left as they were.
TEST(KMoDevice, StartingEnablesTheDecodersAndBusMasteringOnly)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.module.WriteConfig(0x04, 0x02900400), pcimodel::PciModule::Access::Done);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    uint32_t command = 0;
    rig.module.ReadConfig(0x04, command);
    EXPECT_EQ(command, 0x02900407u);
}

TEST(KMoDevice, OnlyTheSystemAndAdministratorsMayOpenAndOnlyOneHandleAtATime)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Open(CallerToken::User()), STATUS_ACCESS_DENIED);
    ASSERT_EQ(rig.Open(CallerToken::System()), STATUS_SUCCESS);
    PFILE_OBJECT second = nullptr;
    const auto name = wdm::IoManager::DeviceInterfaces(KMoInterfaceClassGuid).front();
    EXPECT_EQ(wdm::IoManager::Open(name, CallerToken::Administrator(), &second), STATUS_UNSUCCESSFUL);
    ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Open(CallerToken::Administrator()), STATUS_SUCCESS);
}

// The plug-and-play manager may stop and start the device again (to move
// its resources) while a client keeps its handle open: that handle is still
// the one open handle, and a second open fails until it closes.
TEST(KMoDevice, AHandleKeptOpenAcrossAStopAndStartIsStillTheOnlyOne)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.Send(rig.bus, IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
    ASSERT_EQ(rig.pnp.Start(rig.bus), STATUS_SUCCESS);
    const auto name = wdm::IoManager::DeviceInterfaces(KMoInterfaceClassGuid).front();
    PFILE_OBJECT second = nullptr;
    const NTSTATUS opened = wdm::IoManager::Open(name, CallerToken::Administrator(), &second);
    EXPECT_EQ(opened, STATUS_UNSUCCESSFUL) << "a second handle beside the one kept open";
    if (NT_SUCCESS(opened)) {
        wdm::IoManager::Close(second);
    }
    EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_SUCCESS) << "the kept handle serves";
    ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
    EXPECT_EQ(rig.Open(), STATUS_SUCCESS) << "once it closed, a new open succeeds";
}

TEST(KMoDevice, ResourceRepliesMatchTheProtocolByteForByte)
{
    wdm::PciBusDevice::Setup bus;
    bus.busNumber = 3;
    bus.deviceNumber = 12;
    KMoTestRig rig(KMoTestRig::Plx9054, bus);
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    const uint64_t control = rig.bus.ControlPhysical();
    const uint64_t direct = rig.bus.DirectPhysical();
    const char location[] = "Morvane: Bus 3 Slot c";

    std::vector<uint8_t> expected(104, 0);
    DDrIOWire::Store32(&expected[0], static_cast<uint32_t>(control));
    DDrIOWire::Store32(&expected[8], 256);
    DDrIOWire::Store32(&expected[12], static_cast<uint32_t>(direct));
    DDrIOWire::Store32(&expected[20], KMoTestRig::DirectWindowSize);
    DDrIOWire::Store32(&expected[24], 3);
    DDrIOWire::Store32(&expected[28], 12);
    std::memcpy(&expected[52], location, sizeof(location) - 1);
    std::vector<uint8_t> reply;
    ASSERT_EQ(rig.Call(IOCTL_GET_RESOURCES, {}, 104, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, expected);
    DDrIOResources decoded;
    ASSERT_TRUE(decoded.Decode(reply.data(), static_cast<uint32_t>(reply.size())));
    EXPECT_EQ(decoded.location, location);

    std::vector<uint8_t> expected64(136, 0);
    DDrIOWire::Store64(&expected64[0], control);
    DDrIOWire::Store64(&expected64[16], 256);
    DDrIOWire::Store64(&expected64[24], direct);
    DDrIOWire::Store64(&expected64[40], KMoTestRig::DirectWindowSize);
    DDrIOWire::Store32(&expected64[48], 3);
    DDrIOWire::Store32(&expected64[52], 12);
    std::memcpy(&expected64[80], location, sizeof(location) - 1);
    ASSERT_EQ(rig.Call(IOCTL_GET_RESOURCES_64, {}, 136, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, expected64);

    EXPECT_EQ(rig.Call(IOCTL_GET_RESOURCES, {}, 103, &reply), STATUS_INVALID_BUFFER_SIZE);
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(rig.Call(IOCTL_GET_RESOURCES_64, {}, 135), STATUS_INVALID_BUFFER_SIZE);
}

TEST(KMoDevice, VersionNoOperationAndUnknownCodes)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    std::vector<uint8_t> reply;
    ASSERT_EQ(rig.Call(IOCTL_GET_VERSION, {}, 4, &reply), STATUS_SUCCESS);
    EXPECT_EQ(reply, Words({0x110}));
    ASSERT_EQ(rig.Call(IOCTL_NOP, {}, 16, &reply), STATUS_SUCCESS);
    EXPECT_TRUE(reply.empty());
    for (uint32_t code : {IOCTL_READ_EEPROM, IOCTL_FIND_DEVICES, 0x80002148u, 0x22000000u}) {
        EXPECT_EQ(rig.Call(code, Words({0, 0}), 16, &reply), STATUS_INVALID_DEVICE_REQUEST)
            << std::hex << code;
        EXPECT_TRUE(reply.empty());
    }
}

TEST(KMoDevice, QueriesToStopOrRemoveFailOnceTheClientInitialised)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_REMOVE_DEVICE), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_CANCEL_REMOVE_DEVICE), STATUS_SUCCESS);
    ASSERT_EQ(rig.Init(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_REMOVE_DEVICE), STATUS_UNSUCCESSFUL);
    ASSERT_EQ(rig.Close(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.Send(rig.bus, IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
}

TEST(KMoDevice, OtherPlugAndPlayRequestsReachTheBus)
{
    KMoTestRig rig;
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.QueryCapabilities(rig.bus, 1), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.QueryCapabilities(rig.bus, 0), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.FilterResourceRequirements(rig.bus, 1), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.FilterResourceRequirements(rig.bus, 2), STATUS_SUCCESS);
    EXPECT_EQ(rig.pnp.SystemControl(rig.bus), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(rig.pnp.Send(rig.bus, 0x07), STATUS_NOT_SUPPORTED);
}

TEST(KMoDevice, FailedStartsReleaseWhatTheyTook)
{
    struct Case
    {
        const char* name;
        void (*configure)(wdm::PciBusDevice::Setup&);
        NTSTATUS status;
    };
    const Case cases[] = {
        {"bus interface version 2", [](wdm::PciBusDevice::Setup& s) { s.busInterfaceVersion = 2; },
         STATUS_UNSUCCESSFUL},
        {"no direct window", [](wdm::PciBusDevice::Setup& s) { s.withoutDirectWindow = true; },
         STATUS_DEVICE_CONFIGURATION_ERROR},
        {"no processor for the interrupt", [](wdm::PciBusDevice::Setup& s) { s.affinity = 0; },
         STATUS_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        wdm::PciBusDevice::Setup setup;
        c.configure(setup);
        KMoTestRig rig(KMoTestRig::Plx9054, setup);
        const int64_t mappings = KernelProbe::Mappings();
        const int64_t adapters = KernelProbe::DmaAdapters();
        ASSERT_EQ(rig.pnp.AddDevice(rig.bus), STATUS_SUCCESS);
        EXPECT_EQ(rig.pnp.Start(rig.bus), c.status) << c.name;
        EXPECT_EQ(KernelProbe::Mappings(), mappings) << c.name;
        EXPECT_EQ(KernelProbe::DmaAdapters(), adapters) << c.name;
        EXPECT_EQ(rig.bus.InterfaceReferences(), 0) << c.name;
        ASSERT_EQ(rig.Open(), STATUS_SUCCESS);
        EXPECT_EQ(rig.Call(IOCTL_READ, Words({0, 1}), 4), STATUS_DEVICE_NOT_READY) << c.name;
    }
}

TEST(KMoDevice, OnlyTheFirstTwoMemoryResourcesAreMapped)
{
    wdm::PciBusDevice::Setup setup;
    setup.thirdMemoryWindow = true;
    KMoTestRig rig(KMoTestRig::Plx9054, setup);
    const int64_t mappings = KernelProbe::Mappings();
    ASSERT_EQ(rig.AddAndStart(), STATUS_SUCCESS);
    EXPECT_EQ(KernelProbe::Mappings(), mappings + 2);
    EXPECT_EQ(rig.Extension()->directAddr, rig.bus.DirectPhysical());
}
