#pragma once

#include "DDrStatus.h"

#include <array>
#include <cstdint>

class DDrIODeviceSink;

// A bus back end over its device indices 0 .. n - 1: finds the devices,
// opens and closes them and sends them requests of the kernel request
// protocol. Every operation that a back end does not offer is not supported.
class DDrIODriver
{
public:
    static constexpr int32_t RecordedDevices = 32;

    DDrIODriver();
    virtual ~DDrIODriver();
    DDrIODriver(const DDrIODriver&) = delete;
    DDrIODriver& operator=(const DDrIODriver&) = delete;

    virtual DDrStatus FindDevices(int32_t what, DDrIODeviceSink& sink);
    virtual DDrStatus OpenDevice(int32_t index);
    virtual DDrStatus CloseDevice(int32_t index);
    virtual bool IsOpen(int32_t index) const;
    virtual DDrStatus DeviceControl(int32_t index, uint32_t code, const void* in, uint32_t inLength,
                                    void* out, uint32_t outLength, uint32_t* returned);

    int32_t NbrDevices() const { return m_nbrDevices; }

protected:
    // Only the first devices of a search are recorded; nothing reads the
    // table back, so the devices beyond it work all the same.
    std::array<int32_t, RecordedDevices> m_deviceNumbers;
    int32_t m_nbrDevices = 0;
};
