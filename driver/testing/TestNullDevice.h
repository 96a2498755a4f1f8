#pragma once

#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrInstrId.h"
#include "MvStatusCodes.h"

#include <string>

// A device on no bus, for tests of what owns, numbers and logs devices: it
// opens and closes without a request and refuses every request. A test that
// answers requests of its own takes the bus whose request path it needs.
class TestNullDevice : public DDrDevice
{
public:
    explicit TestNullDevice(BusType bus = BusSimulated) : DDrDevice(DDrIOInterface::Get()->GetLogFile(), bus)
    {}

    DDrStatus Open() override { return DDrStatus(); }
    DDrStatus Close() override { return DDrStatus(); }
    bool IsOpen() override { return true; }
    std::string GetBusString() const override { return "BusNone"; }
    std::string GetConfigString() override { return {}; }
    DDrInstrId GetFutureInstrID() const override { return DDrInstrId(GetDeviceNb(), 0); }
    DDrStatus DeviceIOControl(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*) override
    {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
};
