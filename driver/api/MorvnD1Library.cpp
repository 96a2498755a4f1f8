// The digitizer functions that open and close digitizers and list their
// models, the twins of the generic ones for the digitizer family, and the
// emulator functions, which no instrument supports.
#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrLog.h"
#include "DDrManagerHolder.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvFrame.h"
#include "MvDrvInitLock.h"
#include "MvDrvLayer.h"
#include "TRcBoard.h"
#include "TRcInstr.h"

namespace {

constexpr DDrInterfaceType Digitizers = DDrInstrList::InterfaceDigitizer;
constexpr uint32_t ErrorMessageSize = 256;
constexpr int32_t MostModulesJoined = 20;
constexpr int32_t CriticalSeverity = 3;

// The master board of a single-module digitizer behind a handle, looked up
// and released at once; null for anything else.
DDrBoard* SingleModuleBoard(DDrManager& manager, uint32_t handle)
{
    DDrInstr* const instrument = manager.GetDDrP(static_cast<int32_t>(handle));
    DDrBoard* board = nullptr;
    if (const auto* const digitizer = dynamic_cast<const TRcInstr*>(instrument);
        digitizer != nullptr && digitizer->IsSingleInstrument()) {
        board = dynamic_cast<TRcBoard*>(digitizer->GetMasterP());
    }
    manager.ReleaseDDrP(instrument);
    return board;
}

} // namespace

ViStatus MorvnD1_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                 ViConstString options, ViSession* handle)
{
    DDrLogApi(-1, "MorvnD1_InitWithOptions(%s, %d, %d, '%s', %p)\n", MvDrvFrame::Text(resourceName), idQuery,
              reset, MvDrvFrame::Text(options), static_cast<void*>(handle));
    // The status line of an open that found no memory for the device layer
    // would need it too.
    return MvDrvFrame::Guarded([&] {
        return MvDrv_InitWithOptions(Digitizers, resourceName, idQuery, reset, options, handle)
            .DDrLogApi_status();
    });
}

ViStatus MorvnD1_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* handle)
{
    DDrLogApi(-1, "MorvnD1_init(%s, %d, %d, %p)\n", MvDrvFrame::Text(resourceName), idQuery, reset,
              static_cast<void*>(handle));
    if (handle == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return MvDrvFrame::Guarded([&] {
        return MvDrvFrame::Refuse(MorvnD1_InitWithOptions(resourceName, idQuery, reset, "", handle));
    });
}

ViStatus MorvnD1_close(ViSession handle)
{
    DDrLogApi(-1, "MorvnD1_close(0x%x,)\n", handle);
    return MvDrvFrame::Guarded([&] { return MvDrv_Close(handle).DDrLogApi_status(); });
}

ViStatus MorvnD1_closeAll(void)
{
    return MvDrv_CloseAll(Digitizers, "MorvnD1_closeAll()\n");
}

ViStatus MorvnD1_errorMessage(ViSession handle, ViStatus status, ViChar* text)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_errorMessage(0x%x, %d, %p)\n", handle, status,
              static_cast<void*>(text));
    if (text == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    return MvDrvFrame::Guarded(
        [&] { return MvDrv_GetErrorMessage(status, text, ErrorMessageSize).DDrLogApi_status(); });
}

ViStatus MorvnD1_errorMessageEx(ViSession handle, ViStatus status, ViChar* text, ViInt32 textSize)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_errorMessageEx(0x%x, 0x%x, %p, %d)\n", handle, status,
              static_cast<void*>(text), textSize);
    if (text == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    if (textSize < 0) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return MvDrvFrame::Guarded([&] {
        return MvDrv_GetErrorMessage(status, text, static_cast<uint32_t>(textSize)).DDrLogApi_status();
    });
}

ViStatus MorvnD1_getModelList(ViChar* list, ViInt32 listSize)
{
    DDrLogApi(-1, "MorvnD1_getModelList(%p, %d)\n", static_cast<void*>(list), listSize);
    if (list == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    if (listSize < 1) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER2);
    }
    return MvDrvFrame::Guarded([&] {
        return DDrIOInterface::Hold()->GetModelList(MvDevTypeDigitizer, list, listSize).DDrLogApi_status();
    });
}

ViStatus MorvnD1_getModelOptions(ViConstString modelName, ViChar* options, ViInt32 optionsSize)
{
    DDrLogApi(-1, "MorvnD1_getModelOptions(%s, %p, %d)\n", MvDrvFrame::Text(modelName),
              static_cast<void*>(options), optionsSize);
    if (modelName == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    if (options == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER2);
    }
    if (optionsSize < 1) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    return MvDrvFrame::Guarded([&] {
        return DDrIOInterface::Hold()->GetModelOptions(modelName, options, optionsSize).DDrLogApi_status();
    });
}

ViStatus MorvnD1_getNbrPhysicalInstruments(ViInt32* count)
{
    DDrLogApi(-1, "MorvnD1_getNbrPhysicalInstruments(%p)\n", static_cast<void*>(count));
    if (count == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    return MvDrvFrame::Guarded([&] { return MvDrv_GetNbrInstruments(Digitizers, count).DDrLogApi_status(); });
}

ViStatus MorvnD1_setSimulationOptions(ViConstString options)
{
    DDrLogApi(-1, "MorvnD1_setSimulationOptions(%s)\n", MvDrvFrame::Text(options));
    if (options == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    return MvDrvFrame::Guarded([&] { return MvDrv_SetSimulationOptions(options).DDrLogApi_status(); });
}

ViStatus MorvnD1_multiInstrAutoDefine(ViConstString options, ViInt32* count)
{
    DDrLogApi(-1, "MorvnD1_multiInstrAutoDefine(%s. %p)\n", MvDrvFrame::Text(options),
              static_cast<void*>(count));
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const DDrManagerHolder manager;
        return manager->MultiInstrumentAutoDefine(Digitizers, options, count).DDrLogApi_status();
    });
}

// The single instruments come back with the count that follows.
ViStatus MorvnD1_multiInstrUndefineAll(ViConstString options)
{
    DDrLogApi(-1, "MorvnD1_multiInstrUndefineAll(%s)\n", MvDrvFrame::Text(options));
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const DDrManagerHolder manager;
        DDrStatus status(manager->MultiInstrumentUndefineAll(Digitizers));
        int32_t count = 0;
        status.KeepWorse(manager->GetNbrOf(Digitizers, &count));
        return status.DDrLogApi_status();
    });
}

// No look-up of any instrument proceeds while the modules are joined. A
// null list or output has nothing to read or write: its position's error.
ViStatus MorvnD1_multiInstrDefine(const ViSession* handles, ViInt32 nbrHandles, ViSession master,
                                  ViSession* newHandle)
{
    DDrLogApi(-1, "MorvnD1_multiInstrDefine(%p, %d, %d, %p)\n", static_cast<const void*>(handles), nbrHandles,
              master, static_cast<void*>(newHandle));
    if (nbrHandles < 1) {
        return MvDrvFrame::Refuse(MORVANE_ERROR_NOT_ENOUGH_DEVICES);
    }
    if (nbrHandles > MostModulesJoined) {
        return MvDrvFrame::Refuse(MORVANE_ERROR_TOO_MANY_DEVICES);
    }
    if (handles == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    if (newHandle == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const DDrManagerHolder manager;
        const MvDrvInitLock lock;
        if (!lock.Owns()) {
            return MvDrvFrame::Refuse(lock.GetStatus());
        }
        DDrBoards boards;
        for (int32_t index = 0; index < nbrHandles; ++index) {
            DDrBoard* const board = SingleModuleBoard(*manager.Get(), handles[index]);
            if (board == nullptr) {
                return MvDrvFrame::Refuse(MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
            }
            boards.push_back(board);
        }
        DDrBoard* const masterBoard = SingleModuleBoard(*manager.Get(), master);
        if (masterBoard == nullptr) {
            return MvDrvFrame::Refuse(MORVANE_ERROR_NO_MASTER_DEVICE);
        }
        if (nbrHandles == 1) {
            boards.push_back(masterBoard);
        }
        DDrInstrId identifier;
        const DDrStatus status(
            manager->MultiInstrumentDefine(boards, masterBoard, &identifier, true, false, false));
        // A refusal that is not critical may still have made no instrument
        // (a module on no synchronisation bus, one in use): the identifier
        // it leaves is no handle, and its -1 would name the driver-wide
        // attributes.
        if (status.GetSeverity() < CriticalSeverity && identifier.IsValid()) {
            *newHandle = static_cast<ViSession>(identifier.GetId());
        }
        return status.DDrLogApi_status();
    });
}

ViStatus MorvnD1_getEmulatorControl(ViSession handle, ViInt32* control, ViReal64* value, ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getEmulatorControl(0x%x, %p, %p, %p)\n", handle,
              static_cast<void*>(control), static_cast<void*>(value), static_cast<void*>(flags));
    return MvDrvFrame::Refuse(MORVANE_ERROR_NOT_SUPPORTED);
}

ViStatus MorvnD1_getEmulatedInputSignal(ViSession handle, ViInt32 channel, ViReal64* first, ViReal64* second,
                                        ViReal64* third, ViInt32* kind, ViReal64* fifth)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_getEmulatedInputSignal(0x%x, %d, %p, %p, %p, %p, %p)\n",
              handle, channel, static_cast<void*>(first), static_cast<void*>(second),
              static_cast<void*>(third), static_cast<void*>(kind), static_cast<void*>(fifth));
    return MvDrvFrame::Refuse(MORVANE_ERROR_NOT_SUPPORTED);
}

ViStatus MorvnD1_configEmulatorControl(ViSession handle, ViInt32 control, ViReal64 value, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configEmulatorControl(0x%x, %d, %f, %d)\n", handle,
              control, value, flags);
    return MvDrvFrame::Refuse(MORVANE_ERROR_NOT_SUPPORTED);
}

ViStatus MorvnD1_configEmulatedInputSignal(ViSession handle, ViInt32 channel, ViReal64 first, ViReal64 second,
                                           ViReal64 third, ViInt32 kind, ViReal64 fifth)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnD1_configEmulatedInputSignal(0x%x, %d, %f, %f, %f, %d, %f)\n",
              handle, channel, first, second, third, kind, fifth);
    return MvDrvFrame::Refuse(MORVANE_ERROR_NOT_SUPPORTED);
}
