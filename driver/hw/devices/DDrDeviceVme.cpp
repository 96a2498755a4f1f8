#include "DDrDeviceVme.h"

#include "DDrIOSpy.h"
#include "DDrIOVmeDriver.h"
#include "DDrInstrId.h"
#include "DDrLogFile.h"
#include "MvStatusCodes.h"

#include <string>

DDrDeviceVme::DDrDeviceVme(DDrIODriver* driver, DDrLogFile& logFile, uint32_t handle)
    : DDrDevice(logFile, BusVME), m_owner("Mutex for Vme Handle: " + std::to_string(handle)),
      m_handle(handle), m_driver(driver)
{}

DDrStatus DDrDeviceVme::Open()
{
    if (!m_owner.Acquire()) {
        return MORVANE_ERROR_DEVICE_ALREADY_OPEN;
    }
    m_open = true;
    return ReadResourcesAtOpen();
}

DDrStatus DDrDeviceVme::Close()
{
    if (m_open.exchange(false)) {
        m_owner.Release();
    }
    return DDrStatus();
}

bool DDrDeviceVme::IsOpen()
{
    return m_open;
}

std::string DDrDeviceVme::GetBusString() const
{
    return "BusVME";
}

std::string DDrDeviceVme::GetConfigString()
{
    return GetBusString() + " has no 'config string' implemented.";
}

DDrInstrId DDrDeviceVme::GetFutureInstrID() const
{
    return DDrInstrId(GetDeviceNb() + 0x2000, 0);
}

DDrStatus DDrDeviceVme::DeviceIOControl(uint32_t code, const void* in, uint32_t inLength, void* out,
                                        uint32_t outLength, uint32_t* returned)
{
    DDrStatus status;
    uint32_t bytes = 0;
    const uint32_t request = code + ((static_cast<uint32_t>(GetDeviceNb()) & 0xFFF) << 16);
    if (GetBusType() == BusVME && m_driver != nullptr) {
        status.KeepWorse(m_driver->DeviceControl(static_cast<int32_t>(m_handle), request, in, inLength, out,
                                                 outLength, &bytes));
    } else {
        status.KeepWorse(MORVANE_ERROR_NOT_SUPPORTED);
    }
    if (GetLogFile().IsIOCtrlLogEnabled()) {
        DDrIOSpy(static_cast<int32_t>(request), static_cast<const int32_t*>(in), in != nullptr ? inLength : 0,
                 static_cast<const int32_t*>(out), out != nullptr ? std::min(bytes, outLength) : 0);
    }
    if (returned != nullptr) {
        *returned = bytes;
    }
    return status;
}

void* DDrDeviceVme::GetBoardLibraryHandle() const
{
    const auto* const driver = dynamic_cast<const DDrIOVmeDriver*>(m_driver);
    const DDrIORWDevice* const device =
        driver != nullptr ? driver->FindDevice(static_cast<int32_t>(m_handle)) : nullptr;
    if (device == nullptr) {
        return nullptr;
    }
    const auto& windows = device->GetResourceRecord().windows;
    uint8_t* const registers = windows[1].pointer;
    if (registers == nullptr || windows[1].size != 0x8000 || windows[0].pointer != registers + 0x8000 ||
        windows[2].pointer != registers + 0x8100) {
        return nullptr;
    }
    return registers;
}

int32_t DDrDeviceVme::ReadBar2Zone(uint32_t address, uint32_t* value)
{
    const auto* const driver = dynamic_cast<const DDrIOVmeDriver*>(m_driver);
    DDrIORWDevice* const device =
        driver != nullptr ? driver->FindDevice(static_cast<int32_t>(m_handle)) : nullptr;
    if (device == nullptr) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    uint32_t word = 0;
    const int32_t code = device->ReadReg32(3, address, &word);
    if (code == VI_SUCCESS && value != nullptr) {
        *value = word;
    }
    return code;
}
