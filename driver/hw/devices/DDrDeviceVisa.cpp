#include "DDrDeviceVisa.h"

#include "DDrIOSpy.h"
#include "DDrLogFile.h"
#include "MvStatusCodes.h"

DDrDeviceVisa::DDrDeviceVisa(DDrLogFile& logFile, BusType busType, const std::string& resourceName,
                             int32_t slotPosition)
    : DDrDevice(logFile, busType), m_resourceName(resourceName), m_slotPosition(slotPosition),
      m_owner("Mutex for Visa " + resourceName + ", " + std::to_string(slotPosition))
{}

DDrStatus DDrDeviceVisa::Open()
{
    return m_owner.Acquire() ? DDrStatus() : DDrStatus(MORVANE_ERROR_DEVICE_ALREADY_OPEN);
}

DDrStatus DDrDeviceVisa::Close()
{
    m_owner.Release();
    return DDrStatus();
}

bool DDrDeviceVisa::IsOpen()
{
    return false;
}

std::string DDrDeviceVisa::GetConfigString()
{
    return "Visa support is currently NOT Implemented for this OS!";
}

DDrStatus DDrDeviceVisa::DeviceControl(uint32_t /*code*/, const void* /*in*/, uint32_t /*inLength*/,
                                       void* /*out*/, uint32_t /*outLength*/)
{
    return DDrStatus();
}

DDrStatus DDrDeviceVisa::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                         uint32_t outLength, uint32_t* returned)
{
    DDrStatus status;
    const BusType bus = GetBusType();
    if (bus >= BusPXI_VISA && bus <= BusVXI_RQ962C) {
        status = DeviceControl(code, in, inLength, out, outLength);
    }
    if (GetLogFile().IsIOCtrlLogEnabled()) {
        DDrIOSpy(static_cast<int32_t>(code + ((static_cast<uint32_t>(GetDeviceNb()) & 0xFFF) << 16)),
                 static_cast<const int32_t*>(in), in != nullptr ? inLength : 0,
                 static_cast<const int32_t*>(out), 0);
    }
    if (returned != nullptr) {
        *returned = 0;
    }
    return status;
}
