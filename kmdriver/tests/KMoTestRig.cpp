#include "KMoTestRig.h"

#include "DDrIOCtl.h"
#include "DDrIOWire.h"
#include "KMoDriver.h"

#include <gtest/gtest.h>

KMoTestRig::KMoTestRig(uint16_t deviceId, const wdm::PciBusDevice::Setup& bus)
    : module(ModuleSetup(deviceId)), bus(module, bus), pnp(&DriverEntry)
{}

KMoTestRig::~KMoTestRig()
{
    if (file != nullptr) {
        Close();
    }
}

pcimodel::PciModule::Setup KMoTestRig::ModuleSetup(uint16_t deviceId)
{
    pcimodel::PciModule::Setup setup;
    setup.vendorId = DDrIOCtl::VendorId;
    setup.deviceId = deviceId;
    setup.directWindowSize = DirectWindowSize;
    setup.memoryWords = MemoryWords;
    setup.dataPortAddress = DataPort;
    setup.readPointerAddress = ReadPointer;
    setup.interruptBlockAddress = BoardBlock;
    return setup;
}

NTSTATUS KMoTestRig::AddAndStart()
{
    const NTSTATUS status = pnp.AddDevice(bus);
    return NT_SUCCESS(status) ? pnp.Start(bus) : status;
}

NTSTATUS KMoTestRig::Open(const wdm::CallerToken& caller)
{
    const auto names = wdm::IoManager::DeviceInterfaces(KMoInterfaceClassGuid);
    if (names.empty()) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    return wdm::IoManager::Open(names.front(), caller, &file);
}

NTSTATUS KMoTestRig::Close()
{
    const NTSTATUS status = wdm::IoManager::Close(file);
    file = nullptr;
    return status;
}

PDEVICE_OBJECT KMoTestRig::FunctionDevice()
{
    return bus.PhysicalDevice()->AttachedDevice;
}

KMoDeviceExtension* KMoTestRig::Extension()
{
    return KMoExtension(FunctionDevice());
}

NTSTATUS KMoTestRig::Call(uint32_t code, const std::vector<uint8_t>& input, uint32_t outputLength,
                          std::vector<uint8_t>* reply)
{
    std::vector<uint8_t> output(outputLength);
    ULONG returned = 0;
    const NTSTATUS status = wdm::IoManager::DeviceIoControl(
        file, code, input.data(), static_cast<ULONG>(input.size()), output.data(), outputLength, &returned);
    output.resize(returned);
    if (reply != nullptr) {
        *reply = output;
    }
    return status;
}

NTSTATUS KMoTestRig::CallDirect(uint32_t code, const std::vector<uint8_t>& input, void* buffer,
                                uint32_t length, uint32_t* returned)
{
    ULONG count = 0;
    const NTSTATUS status = wdm::IoManager::DeviceIoControl(
        file, code, input.data(), static_cast<ULONG>(input.size()), buffer, length, &count);
    if (returned != nullptr) {
        *returned = count;
    }
    return status;
}

NTSTATUS KMoTestRig::Init(uint32_t block)
{
    return Call(IOCTL_INIT, Words({block}), 0);
}

std::thread KMoTestRig::RunThroughTimeOut(std::chrono::microseconds timeout)
{
    return std::thread([this, timeout] {
        constexpr std::chrono::microseconds last(1);
        clock.WaitForTimedWaiters(1);
        clock.Advance(timeout - last);
        EXPECT_EQ(clock.TimedWaiters(), 1u) << "the wait ended before its time-out";
        clock.Advance(last);
    });
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    return Words(std::vector<uint32_t>(words));
}

std::vector<uint8_t> Words(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(4 * words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        DDrIOWire::Store32(bytes.data() + 4 * i, words[i]);
    }
    return bytes;
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return DDrIOWire::Load32(bytes.data() + 4 * index);
}
