#include "TestKmodRig.h"

#include "DDrIOCtl.h"
#include "TestModuleImage.h"

namespace {

constexpr uint16_t PcieDeviceId = 0x0002;

} // namespace

TestKmodRig::TestKmodRig(kmod::KernelModule::Layout layout, size_t modules)
    : kernel(layout), port(kernel), driver(port, &log)
{
    log.enabled = false;
    for (size_t i = 0; i < modules; ++i) {
        this->modules.push_back(MakeModule(i));
        kernel.AddModule(this->modules.back());
    }
}

std::shared_ptr<pcimodel::PciModule> TestKmodRig::MakeModule(size_t index, const char* pciModel)
{
    const bool pci = index % 2 == 0;
    const TestModuleImage::Image image =
        TestModuleImage::Of(pci ? pciModel : "R3659E663", static_cast<int32_t>(index));
    pcimodel::PciModule::Setup setup;
    setup.bus = pci ? pcimodel::PciModule::Bus::Pci : pcimodel::PciModule::Bus::Pcie;
    setup.vendorId = pci ? TestModuleImage::VendorId(image) : DDrIOCtl::VendorId;
    setup.deviceId = pci ? TestModuleImage::DeviceId(image) : PcieDeviceId;
    setup.directWindowSize = 0x10000;
    setup.memoryWords = 0x10000;
    setup.dataPortAddress = 0x1000;
    setup.readPointerAddress = 0x1004;
    setup.busNumber = static_cast<uint32_t>(index / 8);
    setup.slotNumber = static_cast<uint32_t>(2 * (index % 8));
    auto module = std::make_shared<pcimodel::PciModule>(setup);
    TestModuleImage::Store(*module, image);
    return module;
}

TestKmodDevice& TestKmodRig::OpenDevice(int32_t index)
{
    devices.push_back(std::make_unique<TestKmodDevice>(driver, index));
    devices.back()->Open();
    return *devices.back();
}
