// The digitizer attribute functions, kept for older callers. The handle -1
// names the driver-wide list; 0 is looked up like any other handle. A long
// store runs no Update here.
#include <cstdint>

#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "MvDrvD1Service.h"
#include "MvDrvFrame.h"
#include "MvDrvLayer.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

namespace {

constexpr ViSession DriverWideHandle = 0xFFFFFFFFu;

template <typename Work> ViStatus OnD1List(ViSession handle, Work work)
{
    return MvDrvFrame::RunOnList(handle == DriverWideHandle, handle, work);
}

} // namespace

ViStatus MorvnD1_setAttrString(ViSession handle, ViInt32 channel, ViConstString name, ViConstString value,
                               ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_setAttrString(0x%x, %d, '%s', '%s', %d)\n",
              handle, channel, MvDrvFrame::Text(name), MvDrvFrame::Text(value), lock);
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).SetAttrString(channel, name, value, lock == 1);
    });
}

ViStatus MorvnD1_setAttributeString(ViSession handle, ViInt32 channel, ViConstString name,
                                    ViConstString value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_setAttributeString(0x%x, %d, '%s', %s)\n",
              handle, channel, MvDrvFrame::Text(name), MvDrvFrame::Text(value));
    return MvDrvFrame::Refuse(MorvnD1_setAttrString(handle, channel, name, value, 0));
}

ViStatus MorvnD1_setAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value,
                             ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_setAttrLong(0x%x, %d, '%s', %d, %d)\n", handle,
              channel, MvDrvFrame::Text(name), value, lock);
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).SetAttrLong(channel, name, value, lock == 1);
    });
}

// A value that is not a number is refused before anything else, also on the
// driver-wide list.
ViStatus MorvnD1_setAttrDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value,
                               ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_setAttrDouble(0x%x, %d, '%s', %f, %d)\n",
              handle, channel, MvDrvFrame::Text(name), value, lock);
    if (UTlFunc::IsNan(value)) {
        return MvDrvFrame::Refuse(VI_ERROR_PARAMETER4);
    }
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).SetAttrDouble(channel, name, value, lock == 1);
    });
}

// On the driver-wide list neither the call line nor the status is logged.
ViStatus MorvnD1_getAttrString(ViSession handle, ViInt32 channel, ViConstString name, ViChar* buffer,
                               ViInt32 bufferSize)
{
    if (handle == DriverWideHandle) {
        // The first call of a process builds the device layer here.
        return MvDrvFrame::Guarded([&] {
            const DDrIOInterface::Hold layer;
            return layer->GetAttrString(channel, name, buffer, bufferSize).GetCode();
        });
    }
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_getAttrString(0x%x, %d, '%s', %p, %d)\n",
              handle, channel, MvDrvFrame::Text(name), static_cast<void*>(buffer), bufferSize);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return instrument->GetAttrList().GetAttrString(channel, name, buffer, bufferSize);
    });
}

ViStatus MorvnD1_getAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_getAttrLong(0x%x, %d, '%s', %p)\n", handle,
              channel, MvDrvFrame::Text(name), static_cast<void*>(value));
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).GetAttrLong(channel, name, value);
    });
}

ViStatus MorvnD1_getAttrDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64* value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_getAttrDouble(0x%x, %d, '%s', %p)\n", handle,
              channel, MvDrvFrame::Text(name), static_cast<void*>(value));
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).GetAttrDouble(channel, name, value);
    });
}

ViStatus MorvnD1_getAttrRangeTable(ViSession handle, ViInt32 channel, ViConstString name,
                                   IviRangeTable* rangeTable)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_getAttrRangeTable(0x%x, %d, '%s', %p)\n",
              handle, channel, MvDrvFrame::Text(name), static_cast<void*>(rangeTable));
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).GetAttrRangeTable(channel, name, rangeTable);
    });
}

ViStatus MorvnD1_getAttrDescriptor(ViSession handle, ViInt32 channel, ViConstString name,
                                   MvAttrDescStruct* descriptor)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_getAttrDescriptor(0x%x, %d, '%s', %p)\n",
              handle, channel, MvDrvFrame::Text(name), static_cast<void*>(descriptor));
    return OnD1List(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).GetAttrDescriptor(channel, name, descriptor);
    });
}

// The call line shows what the caller's variable holds on entry.
ViStatus MorvnD1_getAllAttrDescriptors(ViSession handle, const MvAttrDescStruct** descriptors)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_getAllAttrDescriptors(0x%x, %p)\n", handle,
              descriptors != nullptr ? static_cast<const void*>(*descriptors) : nullptr);
    return OnD1List(handle, [&](DDrInstr* instrument) {
        if (descriptors == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return MvDrv_GetAllAttrDescriptors(instrument, descriptors);
    });
}

// The option's status is logged, then returned (and logged) again.
ViStatus MorvnD1_setAttrOption(ViSession handle, ViConstString option, ViInt32 value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) MorvnD1_setAttrOption(0x%x, '%s', %d)\n", handle,
              MvDrvFrame::Text(option), value);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        bool updateNeeded = false;
        DDrStatus status = instrument->GetAttrList().SetAttrOption(option, value, &updateNeeded);
        if (updateNeeded) {
            MvDrv_UpdateKeepingErrors(*instrument.Get(), status);
        }
        status.DDrLogApi_status();
        return status;
    });
}
