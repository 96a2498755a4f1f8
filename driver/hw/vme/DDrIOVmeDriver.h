#pragma once

#include "DDrIODriver.h"
#include "DDrIORWDevice.h"

#include <array>
#include <cstdint>
#include <memory>

class DDrIODeviceSink;
struct DDrVDID;

// A VME bus driver: finds the maker's modules through one bridge back end,
// keeps a request server (DDrIORWDevice) per module for its whole life and
// hands the modules to the device layer as bus type 7. Each request of a
// module's device goes to the server of its handle; the server's Windows
// code becomes a status here, and a status a server answers (a failed bridge
// transfer) passes as it is.
class DDrIOVmeDriver : public DDrIODriver
{
public:
    using IODevices = std::array<std::unique_ptr<DDrIORWDevice>, RecordedDevices>;

    DDrStatus FindDevices(int32_t count, const DDrVDID* ids, DDrIODeviceSink& sink);
    using DDrIODriver::FindDevices;
    DDrStatus DeviceControl(int32_t index, uint32_t code, const void* in, uint32_t inLength, void* out,
                            uint32_t outLength, uint32_t* returned) override;
    DDrIORWDevice* FindDevice(int32_t number) const;

protected:
    // Scans the bus and fills the table; `found` is the number of devices,
    // negative when the bus was never scanned.
    virtual DDrStatus FindIODevices(int32_t count, const DDrVDID* ids, int32_t* found,
                                    IODevices& devices) = 0;

private:
    IODevices m_ioDevices;
};
