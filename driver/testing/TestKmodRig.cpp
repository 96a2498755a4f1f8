#include "TestKmodRig.h"

#include "DDrIOCtl.h"

TestKmodRig::TestKmodRig(kmod::KernelModule::Layout layout, size_t modules)
    : kernel(layout), port(kernel), driver(port, &log)
{
    log.enabled = false;
    for (size_t i = 0; i < modules; ++i) {
        this->modules.push_back(std::make_shared<pcimodel::PciModule>(ModuleSetup(i)));
        kernel.AddModule(this->modules.back());
    }
}

pcimodel::PciModule::Setup TestKmodRig::ModuleSetup(size_t index)
{
    pcimodel::PciModule::Setup setup;
    const bool pci = index % 2 == 0;
    setup.bus = pci ? pcimodel::PciModule::Bus::Pci : pcimodel::PciModule::Bus::Pcie;
    setup.vendorId = DDrIOCtl::VendorId;
    setup.deviceId = pci ? 0x0001 : 0x0002;
    setup.directWindowSize = 0x10000;
    setup.memoryWords = 0x10000;
    setup.dataPortAddress = 0x1000;
    setup.readPointerAddress = 0x1004;
    setup.busNumber = static_cast<uint32_t>(index / 8);
    setup.slotNumber = static_cast<uint32_t>(2 * (index % 8));
    return setup;
}

TestKmodDevice& TestKmodRig::OpenDevice(int32_t index)
{
    devices.push_back(std::make_unique<TestKmodDevice>(driver, index));
    devices.back()->Open();
    return *devices.back();
}
