#include "TestModuleImage.h"

#include "DDrDesc.h"
#include "DDrDescManager.h"
#include "DDrModelList.h"
#include "PciModule.h"

TestModuleImage::Image TestModuleImage::Of(const char* model, int32_t serial)
{
    const std::unique_ptr<DDrDesc> desc =
        DDrDescManager::new_DDrDesc("TS", serial, 0, DDrModelList::GetModelFromName(model), nullptr, nullptr);
    Image image{};
    desc->CodeIntoRaw(image.data());
    return image;
}

void TestModuleImage::Store(pcimodel::PciModule& module, const Image& image)
{
    for (uint32_t i = 0; i < DDrIOCtl::EepromWords; ++i) {
        const auto value = static_cast<uint32_t>(image[i]);
        module.Eeprom().SetWord(2 * i, static_cast<uint16_t>(value >> 16));
        module.Eeprom().SetWord(2 * i + 1, static_cast<uint16_t>(value));
    }
}
