// The second-generation generator functions that describe the instrument
// and reach its logic devices and register set.
#include <string>

#include "AWgInstr.h"
#include "DDrLog.h"
#include "MvDrvFrame.h"
#include "MvDrvG2.h"

namespace {

using Generator = LockedInstrumentPtrT<AWgInstr>;

} // namespace

ViStatus MorvnG2_getNbrChannels(ViSession handle, ViInt32* nbrChannels)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getNbrChannels(0x%x, %p)\n", handle,
              static_cast<void*>(nbrChannels));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (nbrChannels == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        *nbrChannels = instrument->MvDrv_getNumberOfChannels();
        return DDrStatus();
    });
}

ViStatus MorvnG2_getInstrumentInfo(ViSession handle, ViConstString parameterString, ViAddr infoValue)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getInstrumentInfo(0x%x, '%s', %p)\n", handle,
              MvDrvFrame::Text(parameterString), infoValue);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (parameterString == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (infoValue == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        return instrument->MvDrv_getInstrumentInfo(parameterString, infoValue);
    });
}

ViStatus MorvnG2_getInstrumentData(ViSession handle, ViChar* name, ViInt32* serialNbr, ViInt32* busNbr,
                                   ViInt32* slotNbr)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getInstrumentData(0x%x, %p, %p, %p, %p)\n", handle,
              static_cast<void*>(name), static_cast<void*>(serialNbr), static_cast<void*>(busNbr),
              static_cast<void*>(slotNbr));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        const void* const outputs[] = {name, serialNbr, busNbr, slotNbr};
        if (const DDrStatus missing = MvDrvFrame::FirstNull(outputs, 2); missing.GetCode() != VI_SUCCESS) {
            return missing;
        }
        instrument->MvDrv_getInstrumentData(name, serialNbr, busNbr, slotNbr);
        return DDrStatus();
    });
}

ViStatus MorvnG2_configLogicDevice(ViSession handle, ViConstString deviceName, ViConstString filePathName,
                                   ViInt32 modifier)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_configLogicDevice(0x%x, '%s', '%s', 0x%x)\n", handle,
              MvDrvFrame::Text(deviceName), MvDrvFrame::Text(filePathName), modifier);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (deviceName == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (filePathName == nullptr && modifier != 1) {
            return DDrStatus(VI_ERROR_PARAMETER3);
        }
        std::string device(deviceName);
        std::string file(filePathName != nullptr ? filePathName : "");
        return instrument->MvDrv_configLogicDevice(device.data(),
                                                   filePathName != nullptr ? file.data() : nullptr, modifier);
    });
}

ViStatus MorvnG2_logicDeviceIO(ViSession handle, ViConstString deviceName, ViInt32 registerID,
                               ViInt32 nbrValues, ViInt32* dataArray, ViInt32 readWrite, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_logicDeviceIO(0x%x, '%s', %d, %d, %p, %d, 0x%x)\n", handle,
              MvDrvFrame::Text(deviceName), registerID, nbrValues, static_cast<void*>(dataArray), readWrite,
              flags);
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (deviceName == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        if (dataArray == nullptr && nbrValues > 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        std::string device(deviceName);
        return instrument->MvDrv_logicDeviceIO(device.data(), registerID, nbrValues, dataArray, readWrite,
                                               flags, false);
    });
}

// The reference is 32 bits wide and a 64-bit address does not fit: the
// handle stands for the register set.
ViStatus MorvnG2_getHWControl(ViSession handle, ViInt32* reference)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_getHWControl(0x%x, %p)\n", handle,
              static_cast<void*>(reference));
    return MvDrvFrame::Run<AWgInstr>(handle, [&](const Generator& instrument) {
        if (reference == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        *reference = instrument->GetHW_Control() != nullptr ? static_cast<ViInt32>(handle) : 0;
        return DDrStatus();
    });
}
