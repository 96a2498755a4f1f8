#pragma once

#include "IoManager.h"
#include "KernelClock.h"
#include "PciBusDevice.h"
#include "PciModule.h"
#include "PnpManager.h"
#include "WdmTypes.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

struct KMoDeviceExtension;

// One modelled module on the stand-in's PCI bus with the driver loaded on
// it, and a client that opens it and sends requests as the library does.
// The kernel's time is the rig's clock: it stands still unless a test moves
// it, so no wait of the driver ends by its time-out on its own.
class KMoTestRig
{
public:
    static constexpr uint16_t Plx9054 = 0x9054;
    static constexpr uint32_t DirectWindowSize = 0x10000;
    static constexpr uint32_t BoardBlock = 0x2000;
    static constexpr uint32_t DataPort = 0x1000;
    static constexpr uint32_t ReadPointer = 0x1004;
    static constexpr uint32_t MemoryWords = 0x40000;

    explicit KMoTestRig(uint16_t deviceId = Plx9054, const wdm::PciBusDevice::Setup& bus = {});
    ~KMoTestRig();

    static pcimodel::PciModule::Setup ModuleSetup(uint16_t deviceId);

    NTSTATUS AddAndStart();
    NTSTATUS Open(const wdm::CallerToken& caller = wdm::CallerToken::Administrator());
    NTSTATUS Close();
    KMoDeviceExtension* Extension();
    PDEVICE_OBJECT FunctionDevice();

    // A buffered or direct request; the reply holds the bytes returned.
    NTSTATUS Call(uint32_t code, const std::vector<uint8_t>& input, uint32_t outputLength,
                  std::vector<uint8_t>* reply = nullptr);
    NTSTATUS CallDirect(uint32_t code, const std::vector<uint8_t>& input, void* buffer, uint32_t length,
                        uint32_t* returned = nullptr);
    NTSTATUS Init(uint32_t block = BoardBlock);
    // From a thread of its own, lets the clock run through the time-out of
    // the one wait the driver blocks in, checking on the way that the wait
    // lasts that long.
    std::thread RunThroughTimeOut(std::chrono::microseconds timeout);

    wdm::KernelClock clock;
    pcimodel::PciModule module;
    wdm::PciBusDevice bus;
    wdm::PnpManager pnp;
    PFILE_OBJECT file = nullptr;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);
std::vector<uint8_t> Words(const std::vector<uint32_t>& words);
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t index);
