#pragma once

#include "DDrDevice.h"
#include "DDrDeviceOwner.h"

#include <cstdint>
#include <string>

// A module reached through VISA (PXI, or VXI through a KOB76x or RQ962C
// carrier). VISA is not on this platform: the devices exist so that
// discovery and configuration can name them, and their requests succeed
// without reaching any hardware. One thread at a time holds the device
// between Open and Close; a Close from any thread frees it.
class DDrDeviceVisa : public DDrDevice
{
public:
    DDrDeviceVisa(DDrLogFile& logFile, BusType busType, const std::string& resourceName,
                  int32_t slotPosition);

    DDrStatus Open() override;
    DDrStatus Close() override;
    bool IsOpen() override;
    std::string GetConfigString() override;
    DDrStatus DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                              uint32_t* returned) override;
    virtual uint32_t GetVisaHelper() const = 0;

    int32_t SlotPosition() const { return m_slotPosition; }
    const std::string& GetVisaResourceName() const { return m_resourceName; }

protected:
    // The request as VISA would carry it: nothing to do here.
    virtual DDrStatus DeviceControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                    uint32_t outLength);

private:
    std::string m_resourceName;
    int32_t m_slotPosition;
    DDrDeviceOwner m_owner;
};
