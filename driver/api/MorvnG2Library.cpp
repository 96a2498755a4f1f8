// The second-generation generator functions that open, count and close the
// instruments, describe a status and reach an instrument of any family.
#include "AWgInstr.h"
#include "DDrLog.h"
#include "MvDrvCalls.h"
#include "MvDrvFrame.h"
#include "MvDrvG2.h"
#include "MvDrvGeneric.h"
#include "MvDrvLayer.h"

namespace {

constexpr uint32_t G2MessageBytes = 256;

} // namespace

ViStatus MorvnG2_InitWithOptions(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                                 ViConstString options, ViSession* handle)
{
    DDrLogApi(-1, "MorvnG2_InitWithOptions(%s, %d, %d, '%s', %p)\n", MvDrvFrame::Text(resourceName), idQuery,
              reset, MvDrvFrame::Text(options), static_cast<void*>(handle));
    // The status line of an open that found no memory for the device layer
    // would need it too.
    return MvDrvFrame::Guarded([&] {
        return MvDrv_InitWithOptions(InterfaceGeneratorG2, resourceName, idQuery, reset, options, handle)
            .DDrLogApi_status();
    });
}

ViStatus MorvnG2_init(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* handle)
{
    DDrLogApi(-1, "MorvnG2_init(%s, %d, %d, %p)\n", MvDrvFrame::Text(resourceName), idQuery, reset,
              static_cast<void*>(handle));
    if (handle == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return MorvnG2_InitWithOptions(resourceName, idQuery, reset, "", handle);
}

ViStatus MorvnG2_getVersion(ViSession handle, ViInt32 versionItem, ViInt32* version)
{
    return Morvn_getVersion(handle, versionItem, version);
}

ViStatus MorvnG2_getNbrPhysicalInstruments(ViInt32* count)
{
    DDrLogApi(-1, "MorvnG2_getNbrPhysicalInstruments(%p)\n", static_cast<void*>(count));
    if (count == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
    }
    return MvDrvFrame::Guarded(
        [&] { return MvDrv_GetNbrInstruments(InterfaceGeneratorG2, count).DDrLogApi_status(); });
}

ViStatus MorvnG2_errorMessage(ViSession handle, ViStatus status, ViChar* message)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_errorMessage(0x%x, 0x%x, %p)\n", handle, status,
              static_cast<void*>(message));
    if (message == nullptr) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER3);
    }
    return MvDrvFrame::Guarded(
        [&] { return MvDrv_GetErrorMessage(status, message, G2MessageBytes).DDrLogApi_status(); });
}

ViStatus MorvnG2_closeAll(void)
{
    return MvDrv_CloseAll(InterfaceGeneratorG2, "MorvnG2_closeAll()\n");
}

ViStatus MorvnG2_setLEDColor(ViSession handle, ViInt32 colour)
{
    DDrLogApi(MvDrvFrame::Device(handle), "MorvnG2_setLEDColor(0x%x)\n", handle);
    return MvDrvCalls::SetLEDColor(handle, colour);
}
