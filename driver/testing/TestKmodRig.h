#pragma once

#include "DDrIOKMoDriverT.h"
#include "DDrIOKMoLinuxLibrary.h"
#include "KernelModule.h"
#include "PciModule.h"
#include "TestDeviceSink.h"
#include "TestIOLog.h"
#include "TestKmodDevice.h"
#include "TestKmodPort.h"

#include <memory>
#include <vector>

// Modelled modules behind the kernel module's stand-in, reached by the
// kernel-module driver as the product reaches the real ones. Each module's
// bridge EEPROM holds the descriptor image of a module of its kind, its
// serial number the module's index. Even modules are bridge-PCI modules
// (model KV360), whose configuration identity is word 0 of that image;
// odd ones are PCIe modules (model R3659E663, device identifier 0x0002).
class TestKmodRig
{
public:
    using Driver = DDrIOKMoDriverT<DDrIOKMoLinuxLibrary>;

    TestKmodRig(kmod::KernelModule::Layout layout, size_t modules);

    // A bridge-PCI module may carry the image of another model of that bus.
    static std::shared_ptr<pcimodel::PciModule> MakeModule(size_t index, const char* pciModel = "KV360");

    DDrStatus Find() { return driver.FindDevices(0, sink); }
    // Builds and opens the device of a found index.
    TestKmodDevice& OpenDevice(int32_t index);

    kmod::KernelModule kernel;
    std::vector<std::shared_ptr<pcimodel::PciModule>> modules;
    TestKmodPort port;
    TestIOLog log;
    Driver driver;
    TestDeviceSink sink;
    std::vector<std::unique_ptr<TestKmodDevice>> devices;
};
