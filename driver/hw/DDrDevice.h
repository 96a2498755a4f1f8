#pragma once

#include <atomic>
#include <cstdint>

class DDrStatus;

// One module as seen from its bus. Devices are numbered from a class-wide
// counter as they are made; the I/O interface owns them in a map keyed by
// that number, and closing all devices restarts the count.
class DDrDevice
{
public:
    DDrDevice();
    DDrDevice(DDrDevice const&) = delete;
    DDrDevice& operator=(DDrDevice const&) = delete;
    virtual ~DDrDevice();

    virtual DDrStatus Open() = 0;
    virtual DDrStatus Close() = 0;
    virtual bool IsOpen() = 0;

    int32_t GetDeviceNb() const { return m_deviceNb; }

    static int32_t GetNextDeviceNb();
    static DDrStatus CloseAll();

private:
    static std::atomic<int32_t> s_nextDeviceNb;

    int32_t m_deviceNb;
};
