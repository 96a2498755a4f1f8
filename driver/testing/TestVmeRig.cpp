#include "TestVmeRig.h"

#include "DDrIOCtl.h"
#include "TestModuleImage.h"

#include <numeric>

TestVmeRig::TestVmeRig(const std::vector<uint32_t>& slots, uint32_t deviceWindow, uint32_t memoryWords)
{
    for (const uint32_t slot : slots) {
        modules.push_back(MakeModule(slot, deviceWindow, memoryWords));
        crate.Insert(slot, modules.back());
    }
}

std::shared_ptr<pcimodel::PciModule> TestVmeRig::MakeModule(uint32_t slot, uint32_t deviceWindow,
                                                            uint32_t memoryWords)
{
    pcimodel::PciModule::Setup setup;
    setup.vendorId = DDrIOCtl::VendorId;
    setup.deviceId = 0x0001;
    setup.directWindowSize = deviceWindow;
    setup.memoryWords = memoryWords;
    setup.dataPortAddress = DataPort;
    setup.readPointerAddress = DataPort + 4;
    setup.slotNumber = slot;
    setup.interruptBlockAddress = 0x304;
    setup.barSizes = {0x100, deviceWindow, 0x100, 0x100000};
    auto module = std::make_shared<pcimodel::PciModule>(setup);
    std::iota(module->Memory().begin(), module->Memory().end(), 0u);
    TestModuleImage::Store(*module, TestModuleImage::Of("KV360", static_cast<int32_t>(slot)));
    return module;
}
