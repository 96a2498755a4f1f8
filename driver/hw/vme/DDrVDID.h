#pragma once

#include <cstdint>

// A PCI vendor and device identifier that a search looks for; device
// identifier 0xFFFF stands for any device of the vendor.
struct DDrVDID
{
    static constexpr uint16_t AnyDevice = 0xFFFF;

    uint16_t vendorId = 0;
    uint16_t deviceId = AnyDevice;
};
