// The generic logic-device functions: configuration from a file and I/O.
#include "DDrLog.h"
#include "MvDrvCalls.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvDrvLayer.h"

// The name and path tests come before the suspension test here.
ViStatus Morvn_configLogicDevice(ViSession handle, ViChar* deviceName, ViChar* filePath, ViInt32 modifier)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_configLogicDevice(0x%x, '%s', '%s', %d)\n", handle,
              MvDrvFrame::Text(deviceName), MvDrvFrame::Text(filePath), modifier);
    return MvDrvFrame::Run(handle, MvDrvFrame::NoSuspensionTest, [&](const MvDrvInstrument& instrument) {
        if (deviceName == nullptr && modifier != 2) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (filePath == nullptr && modifier != 0 && modifier != 1) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        if (instrument->IsSuspended()) {
            return DDrStatus(MORVANE_ERROR_INVALID_HANDLE);
        }
        return MvDrv_ConfigLogicDevice(instrument, deviceName, filePath, modifier);
    });
}

ViStatus Morvn_logicDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId, ViInt32 count,
                             ViInt32* values, ViInt32 readWrite, ViInt32 modifier)
{
    if (count == 1 && readWrite == 1 && values != nullptr) {
        DDrLogApi(MvDrvFrame::Device(handle),
                  "Morvn_logicDeviceIO(0x%x, '%s', %d, %d, %p = { %#010x }, %d, %d)\n", handle,
                  MvDrvFrame::Text(deviceName), registerId, count, static_cast<void*>(values),
                  static_cast<uint32_t>(values[0]), readWrite, modifier);
    } else {
        DDrLogApi(MvDrvFrame::Device(handle), "Morvn_logicDeviceIO(0x%x, '%s', %d, %d, %p, %d, %d)\n", handle,
                  MvDrvFrame::Text(deviceName), registerId, count, static_cast<void*>(values), readWrite,
                  modifier);
    }
    return MvDrvCalls::LogicDeviceIO(handle, deviceName, registerId, count, values, readWrite, modifier,
                                     false);
}

ViStatus Morvn_internalDeviceIO(ViSession handle, ViChar* deviceName, ViInt32 registerId, ViInt32 count,
                                ViInt32* values, ViInt32 readWrite, ViInt32 modifier)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_internalDeviceIO(0x%x, '%s', %d, %d, %p, %d, %d)\n", handle,
              MvDrvFrame::Text(deviceName), registerId, count, static_cast<void*>(values), readWrite,
              modifier);
    return MvDrvCalls::LogicDeviceIO(handle, deviceName, registerId, count, values, readWrite, modifier,
                                     true);
}

ViStatus Morvn_internalDeviceIoReal32(ViSession handle, ViChar* deviceName, ViInt32 registerId, ViInt32 count,
                                      ViReal32* values, ViInt32 readWrite, ViInt32 modifier, ViInt32 extra)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_internalDeviceIO(0x%x, '%s', %d, %d, %p, %d, %d, %d)\n",
              handle, MvDrvFrame::Text(deviceName), registerId, count, static_cast<void*>(values), readWrite,
              modifier, extra);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (deviceName == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return instrument->MvDrv_logicDeviceIoReal32(deviceName, registerId, count, values, readWrite,
                                                     modifier, extra, true);
    });
}
