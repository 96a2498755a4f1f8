#pragma once

#include "DDrDevicePci.h"

// The device of a module on the PCIe bus: a PCI device whose configuration
// dump adds the message-signalled-interrupt, PCI Express and serial-number
// capabilities.
class DDrDevicePcie : public DDrDevicePci
{
public:
    DDrDevicePcie(DDrIODriver* driver, int32_t index, std::string const& name, DDrLogFile& logFile);

    std::string GetBusString() const override;

protected:
    std::span<ConfigField const> ExtendedConfigFields() const override;
    std::string DeviceIdWarning(uint32_t deviceId) const override;
};
