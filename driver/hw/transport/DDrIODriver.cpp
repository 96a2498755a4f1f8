#include "DDrIODriver.h"

#include "MvStatusCodes.h"

DDrIODriver::DDrIODriver()
{
    m_deviceNumbers.fill(-1);
}

DDrIODriver::~DDrIODriver() = default;

DDrStatus DDrIODriver::FindDevices(int32_t, DDrIODeviceSink&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrIODriver::OpenDevice(int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus DDrIODriver::CloseDevice(int32_t)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

bool DDrIODriver::IsOpen(int32_t) const
{
    return false;
}

DDrStatus DDrIODriver::DeviceControl(int32_t, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}
