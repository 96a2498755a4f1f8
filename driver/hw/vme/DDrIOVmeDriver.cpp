#include "DDrIOVmeDriver.h"

#include "DDrIODeviceSink.h"
#include "DDrIOVmeResources.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

#include <algorithm>

DDrStatus DDrIOVmeDriver::FindDevices(int32_t count, const DDrVDID* ids, DDrIODeviceSink& sink)
{
    int32_t found = RecordedDevices;
    DDrStatus status = FindIODevices(count, ids, &found, m_ioDevices);
    m_nbrDevices = std::clamp(found, 0, RecordedDevices);
    for (int32_t i = 0; i < m_nbrDevices; ++i) {
        m_deviceNumbers[i] = i;
        const std::string& name = m_ioDevices[i]->GetResourceRecord().name;
        status.KeepWorse(sink.AddFoundDevice(*this, i, name, DDrIODeviceSink::BusVME));
    }
    return status;
}

DDrStatus DDrIOVmeDriver::DeviceControl(int32_t index, uint32_t code, const void* in, uint32_t inLength,
                                        void* out, uint32_t outLength, uint32_t* returned)
{
    DDrIORWDevice* const device = FindDevice(index);
    if (device == nullptr) {
        return MORVANE_ERROR_INTERNAL_DEVICENO_INVALID;
    }
    const uint32_t answer = device->DeviceControl(code, in, inLength, out, outLength, returned);
    // Windows codes are small; a status carries its severity in the top bits.
    if (answer > 0xFFFF) {
        return static_cast<int32_t>(answer);
    }
    return UTlFunc::WinToMorvaneError(answer);
}

DDrIORWDevice* DDrIOVmeDriver::FindDevice(int32_t number) const
{
    for (int32_t i = 0; i < m_nbrDevices; ++i) {
        if (m_ioDevices[i] != nullptr && m_ioDevices[i]->GetHandle() == number) {
            return m_ioDevices[i].get();
        }
    }
    return nullptr;
}
