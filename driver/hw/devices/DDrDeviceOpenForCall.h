#pragma once

#include "DDrStatus.h"

class DDrDevice;

// The device opened for one call when it was closed, and closed again when
// the call ends, also when that opening failed with the device open. The
// close comes however the call ends: a device left open after an exception
// (out of memory, say) counts as one in use, which the automatic
// definition passes over.
class DDrDeviceOpenForCall
{
public:
    explicit DDrDeviceOpenForCall(DDrDevice& device);
    DDrDeviceOpenForCall(const DDrDeviceOpenForCall&) = delete;
    DDrDeviceOpenForCall& operator=(const DDrDeviceOpenForCall&) = delete;
    ~DDrDeviceOpenForCall();

    // The status of the opening; a success when the device was open before.
    const DDrStatus& GetStatus() const { return m_status; }

private:
    DDrDevice& m_device;
    bool m_openedHere;
    DDrStatus m_status;
};
