#pragma once

#include "DDrIOCtl.h"

#include <array>
#include <cstdint>

namespace pcimodel {
class PciModule;
}

// The descriptor image a module of a model carries in its bridge EEPROM, as
// the descriptor factory codes it, and what a bridge-PCI module makes of it:
// the bridge loads word 0 (vendor identifier in the low half, device
// identifier in the high half) into its configuration space.
class TestModuleImage
{
public:
    using Image = std::array<int32_t, DDrIOCtl::EepromWords>;

    static Image Of(const char* model, int32_t serial);
    // Each 32-bit value as two 16-bit words of the serial EEPROM, high half
    // first.
    static void Store(pcimodel::PciModule& module, const Image& image);
    static uint16_t VendorId(const Image& image) { return static_cast<uint16_t>(image[0]); }
    static uint16_t DeviceId(const Image& image)
    {
        return static_cast<uint16_t>(static_cast<uint32_t>(image[0]) >> 16);
    }
};
