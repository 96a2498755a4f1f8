#pragma once

#include <cstdint>

// A bridge-side device: one module as a VME back end serves it, known to its
// VME driver by a handle. It answers requests of the kernel request protocol
// with codes of the Windows convention (0 success, 50 not supported, 87
// invalid parameter, 111 buffer too small); the VME driver turns them into
// statuses.
class DDrIODevice
{
public:
    explicit DDrIODevice(int32_t handle) : m_handle(handle) {}
    virtual ~DDrIODevice() = default;
    DDrIODevice(const DDrIODevice&) = delete;
    DDrIODevice& operator=(const DDrIODevice&) = delete;

    virtual uint32_t DeviceControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                   uint32_t outLength, uint32_t* returned) = 0;

    int32_t GetHandle() const { return m_handle; }

private:
    int32_t m_handle;
};
