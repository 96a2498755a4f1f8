// The generic functions that work on the library as a whole: log, status
// texts, models, simulation, power, opening, counting and closing.
#include "DDrBoard.h"
#include "DDrDesc.h"
#include "DDrInstr.h"
#include "DDrLog.h"
#include "DDrManager.h"
#include "DDrManagerHolder.h"
#include "DDrModelList.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvDrvLayer.h"

ViStatus Morvn_addInLog(ViConstString text)
{
    if (text == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        DDrLogUser("%s", text);
        return VI_SUCCESS;
    });
}

ViStatus Morvn_getStatusCode(ViConstString statusName)
{
    DDrLogApi(-1, "Morvn_getStatusCode(%s)\n", MvDrvFrame::Text(statusName));
    if (statusName == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    return DDrStatus::GetStatusCode(statusName);
}

ViStatus Morvn_getStatusString(ViStatus status, ViChar* buffer, ViInt32 bufferSize)
{
    DDrLogApi(-1, "Morvn_getStatusString(%i, %p, %i)\n", status, static_cast<void*>(buffer), bufferSize);
    if (buffer == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER2);
    }
    if (bufferSize < 0) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    return MvDrvFrame::Refuse(DDrStatus::GetStatus(false, status, buffer, static_cast<uint32_t>(bufferSize)));
}

ViStatus Morvn_errorMessage(ViSession handle, ViStatus status, ViChar* buffer, ViInt32 bufferSize)
{
    DDrLogApi(static_cast<int32_t>(handle), "Morvn_errorMessage(0x%x, 0x%x, %p, %d)\n", handle, status,
              static_cast<void*>(buffer), bufferSize);
    if (buffer == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    if (bufferSize < 0) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return MvDrvFrame::Guarded([&] {
        return MvDrv_GetErrorMessage(status, buffer, static_cast<uint32_t>(bufferSize)).DDrLogApi_status();
    });
}

ViStatus Morvn_getModelList(ViInt32 devType, ViChar* buffer, ViInt32 bufferSize)
{
    DDrLogApi(-1, "Morvn_getModelList(%d, %p, %d)\n", devType, static_cast<void*>(buffer), bufferSize);
    if (buffer == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER2);
    }
    if (bufferSize <= 0) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    return MvDrvFrame::Guarded([&] {
        return DDrModelList::GetModelList(static_cast<MvDevType>(devType), buffer, bufferSize)
            .DDrLogApi_status();
    });
}

ViStatus Morvn_getModelOptions(ViConstString modelName, ViChar* buffer, ViInt32 bufferSize)
{
    DDrLogApi(-1, "Morvn_getModelOptions(%s, %p, %d)\n", MvDrvFrame::Text(modelName),
              static_cast<void*>(buffer), bufferSize);
    if (modelName == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    if (buffer == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER2);
    }
    if (bufferSize <= 0) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    return MvDrvFrame::Guarded(
        [&] { return DDrModelList::GetModelOptions(modelName, buffer, bufferSize).DDrLogApi_status(); });
}

ViStatus Morvn_setSimulationOptions(ViConstString options)
{
    DDrLogApi(-1, "Morvn_setSimulationOptions(%s)\n", MvDrvFrame::Text(options));
    if (options == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    return MvDrvFrame::Guarded([&] { return MvDrv_SetSimulationOptions(options).DDrLogApi_status(); });
}

ViStatus Morvn_powerSystem(ViInt32 powerState, ViInt32 reserved)
{
    DDrLogApi(-1, "Morvn_powerSystem(%d, %d)\n", powerState, reserved);
    // Each instrument is suspended or resumed in turn: one that finds no
    // memory must answer so, as every other call does.
    return MvDrvFrame::Guarded([&] { return MvDrv_PowerSystem(powerState, reserved).DDrLogApi_status(); });
}

ViStatus Morvn_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                               ViConstString options, ViSession* handle)
{
    DDrLogApi(-1, "Morvn_InitWithOptions(%s, %d, %d, '%s', %p)\n", MvDrvFrame::Text(resourceName), idQuery,
              reset, MvDrvFrame::Text(options), static_cast<void*>(handle));
    // The status line of an open that found no memory for the device layer
    // would need it too.
    return MvDrvFrame::Guarded([&] {
        return MvDrv_InitWithOptions(DDrInstrList::InterfaceGeneric, resourceName, idQuery, reset, options,
                                     handle)
            .DDrLogApi_status();
    });
}

ViStatus Morvn_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* handle)
{
    DDrLogApi(-1, "Morvn_init(%s, %d, %d, %p)\n", MvDrvFrame::Text(resourceName), idQuery, reset,
              static_cast<void*>(handle));
    if (handle == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return MvDrvFrame::Guarded([&] {
        return MvDrv_InitWithOptions(DDrInstrList::InterfaceGeneric, resourceName, idQuery, reset, "", handle)
            .DDrLogApi_status();
    });
}

ViStatus Morvn_getNbrInstruments(ViInt32* count)
{
    DDrLogApi(-1, "Morvn_getNbrPhysicalInstruments(%p)\n", static_cast<void*>(count));
    if (count == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    return MvDrvFrame::Guarded(
        [&] { return MvDrv_GetNbrInstruments(DDrInstrList::InterfaceGeneric, count).DDrLogApi_status(); });
}

ViStatus Morvn_multiInstrAutoDefine(ViConstString options, ViInt32* count)
{
    DDrLogApi(-1, "Morvn_multiInstrAutoDefine(%s. %p)\n", MvDrvFrame::Text(options),
              static_cast<void*>(count));
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const DDrManagerHolder manager;
        return manager->MultiInstrumentAutoDefine(DDrInstrList::InterfaceGeneric, options, count)
            .DDrLogApi_status();
    });
}

ViStatus Morvn_getDevTypeByIndex(ViInt32 index, ViInt32* devType)
{
    DDrLogApi(-1, "Morvn_getDevTypeByIndex(0x%x, %p)\n", index, static_cast<void*>(devType));
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const DDrManagerHolder manager;
        DDrInstr* const instrument = manager->GetDDrPAtPos(index);
        const DDrBoard* const master = instrument != nullptr ? instrument->GetMasterP() : nullptr;
        DDrStatus status;
        if (master == nullptr) {
            status = VI_ERROR_PARAMETER1;
        } else if (devType == nullptr) {
            status = VI_ERROR_PARAMETER2;
        } else {
            *devType = master->GetDesc().GetDeviceType();
        }
        manager->ReleaseDDrP(instrument);
        return status.DDrLogApi_status();
    });
}

ViStatus Morvn_close(ViSession handle)
{
    DDrLogApi(-1, "Morvn_close(0x%x,)\n", handle);
    return MvDrvFrame::Guarded([&] { return MvDrv_Close(handle).DDrLogApi_status(); });
}

ViStatus Morvn_closeAll(void)
{
    return MvDrv_CloseAll(DDrInstrList::InterfaceGeneric, "Morvn_closeAll()\n");
}
