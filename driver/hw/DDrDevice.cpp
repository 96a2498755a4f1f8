#include "DDrDevice.h"

#include "DDrStatus.h"

std::atomic<int32_t> DDrDevice::s_nextDeviceNb{0};

DDrDevice::DDrDevice() : m_deviceNb(GetNextDeviceNb()) {}

DDrDevice::~DDrDevice() = default;

int32_t DDrDevice::GetNextDeviceNb()
{
    return s_nextDeviceNb.fetch_add(1);
}

DDrStatus DDrDevice::CloseAll()
{
    s_nextDeviceNb.store(0);
    return DDrStatus();
}
