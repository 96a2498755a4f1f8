#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>

class DDrIODriver;

// Receives the devices a bus driver finds: builds the device object of the
// bus (bus type 2 for a PCI, 3 for a PCIe, 7 for a VME module) on the driver and the
// device's index in it, and registers it with the I/O interface, which owns
// it from then on.
class DDrIODeviceSink
{
public:
    static constexpr int32_t BusPCI = 2;
    static constexpr int32_t BusPCIe = 3;
    static constexpr int32_t BusVME = 7;

    virtual ~DDrIODeviceSink() = default;

    virtual DDrStatus AddFoundDevice(DDrIODriver& driver, int32_t index, const std::string& name,
                                     int32_t busType) = 0;
};
