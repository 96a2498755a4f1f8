#pragma once

#include "DDrDevicePci.h"

// The device of a module on the PCIe bus: a PCI device whose configuration
// dump adds the message-signalled-interrupt, PCI Express and serial-number
// capabilities.
class DDrDevicePcie : public DDrDevicePci
{
public:
    DDrDevicePcie(DDrIODriver* driver, int32_t index, const std::string& name, DDrLogFile& logFile);

    std::string GetBusString() const override;

protected:
    std::span<const ConfigField> ExtendedConfigFields() const override;
    std::string DeviceIdWarning(uint32_t deviceId) const override;
};
