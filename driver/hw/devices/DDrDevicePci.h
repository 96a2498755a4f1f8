#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "DDrDevice.h"

class DDrIODriver;

// The device of a module on the PCI (CompactPCI/PXI) bus, reached through
// the kernel-module driver that found it: every request goes to the driver's
// DeviceControl with the device's index. The PCIe device is the same but for
// its bus, its expected device identifier and the capabilities its
// configuration dump adds.
class DDrDevicePci : public DDrDevice
{
public:
    // One field of the configuration dump.
    struct ConfigField
    {
        uint32_t offset;
        uint32_t highestBit;
        uint32_t lowestBit;
        const char* label;
    };

    DDrDevicePci(DDrIODriver* driver, int32_t index, const std::string& name, DDrLogFile& logFile);

    DDrStatus Open() override;
    DDrStatus Close() override;
    bool IsOpen() override;
    std::string GetBusString() const override;
    std::string GetConfigString() override;
    DDrInstrId GetFutureInstrID() const override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;

    const std::string& GetDeviceName() const { return m_deviceName; }
    int32_t GetIndex() const { return m_index; }

protected:
    DDrDevicePci(DDrIODriver* driver, int32_t index, const std::string& name, DDrLogFile& logFile,
                 BusType bus);

    // The fields a bus adds after the PCI header's, empty for PCI.
    virtual std::span<const ConfigField> ExtendedConfigFields() const;
    // Empty when the configuration's device identifier is the expected one.
    virtual std::string DeviceIdWarning(uint32_t deviceId) const;

private:
    std::string m_deviceName;
    DDrIODriver* m_driver;
    int32_t m_index;
};
