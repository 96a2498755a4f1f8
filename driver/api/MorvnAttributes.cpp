// The generic attribute functions. The handles 0 and 0xFFFFFFFF name the
// driver-wide list, reached without look-up, lock or suspension test.
#include <cmath>
#include <cstdint>

#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvDrvLayer.h"
#include "UTlAttrList.h"

namespace {

constexpr ViSession AllOnes = 0xFFFFFFFFu;

bool DriverWide(ViSession handle)
{
    return handle == 0 || handle == AllOnes;
}

template <typename Work> ViStatus OnList(ViSession handle, Work work)
{
    return MvDrvFrame::RunOnList(DriverWide(handle), handle, work);
}

template <typename Value>
ViStatus GetValue(const char* format, ViSession handle, ViInt32 channel, ViConstString name, Value* value)
{
    DDrLogApi(MvDrvFrame::Device(handle), format, handle, channel, MvDrvFrame::Text(name),
              static_cast<void*>(value));
    return OnList(handle,
                  [&](DDrInstr* instrument) { return MvDrv_GetAttribute(instrument, channel, name, value); });
}

// On the driver-wide list no call line is written; the status is the one
// the layer has logged.
ViStatus GetText(const char* format, ViSession handle, ViInt32 channel, ViConstString name, ViChar* buffer,
                 ViInt32 bufferSize)
{
    if (DriverWide(handle)) {
        // The first call of a process builds the device layer here.
        return MvDrvFrame::Guarded([&] {
            const DDrIOInterface::Hold layer;
            return MvDrv_GetAttribute(nullptr, channel, name, buffer, bufferSize).GetCode();
        });
    }
    DDrLogApi(MvDrvFrame::Device(handle), format, handle, channel, MvDrvFrame::Text(name),
              static_cast<void*>(buffer), bufferSize);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return MvDrv_GetAttribute(instrument.Get(), channel, name, buffer, bufferSize);
    });
}

ViStatus GetRangeTable(const char* format, ViSession handle, ViInt32 channel, ViConstString name,
                       IviRangeTable* rangeTable)
{
    DDrLogApi(MvDrvFrame::Device(handle), format, handle, channel, MvDrvFrame::Text(name),
              static_cast<void*>(rangeTable));
    return OnList(handle, [&](DDrInstr* instrument) {
        return MvDrv_AttrList(instrument).GetAttrRangeTable(channel, name, rangeTable);
    });
}

ViStatus GetDescriptor(const char* format, ViSession handle, ViInt32 channel, ViConstString name,
                       MvAttrDescStruct* descriptor)
{
    DDrLogApi(MvDrvFrame::Device(handle), format, handle, channel, MvDrvFrame::Text(name),
              static_cast<void*>(descriptor));
    return OnList(handle, [&](DDrInstr* instrument) {
        return MvDrv_GetAttrDescriptor(instrument, channel, name, descriptor);
    });
}

ViStatus SetLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value, ViBoolean lock)
{
    return OnList(handle, [&](DDrInstr* instrument) {
        return MvDrv_SetAttribute(instrument, channel, name, value, lock);
    });
}

// A value that is not a number is refused on an instrument only.
ViStatus SetDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value, ViBoolean lock)
{
    return OnList(handle, [&](DDrInstr* instrument) {
        if (instrument != nullptr && std::isnan(value)) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        return MvDrv_SetAttribute(instrument, channel, name, value, lock);
    });
}

ViStatus SetText(ViSession handle, ViInt32 channel, ViConstString name, ViConstString value, ViBoolean lock)
{
    return OnList(handle, [&](DDrInstr* instrument) {
        return MvDrv_SetAttribute(instrument, channel, name, value, lock);
    });
}

template <typename CallBack>
ViStatus SetCallBack(const char* format, ViSession handle, ViInt32 channel, ViConstString name,
                     CallBack callBack, void* user,
                     DDrStatus (UTlAttrList::*setCallBack)(int32_t, const char*, CallBack, void*))
{
    DDrLogApi(MvDrvFrame::Device(handle), format, handle, channel, MvDrvFrame::Text(name),
              reinterpret_cast<void*>(callBack), user);
    return OnList(handle, [&](DDrInstr* instrument) {
        return (MvDrv_AttrList(instrument).*setCallBack)(channel, name, callBack, user);
    });
}

} // namespace

ViStatus Morvn_getAttributeLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value)
{
    return GetValue("Morvn_getAttributeLong(0x%x, %d, '%s', %p)\n", handle, channel, name, value);
}

ViStatus Morvn_getAttributeDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64* value)
{
    return GetValue("Morvn_getAttributeDouble(0x%x, %d, '%s', %p)\n", handle, channel, name, value);
}

ViStatus Morvn_getAttributeString(ViSession handle, ViInt32 channel, ViConstString name, ViChar* buffer,
                                  ViInt32 bufferSize)
{
    return GetText("Morvn_getAttributeString(0x%x, %d, '%s', %p, %d)\n", handle, channel, name, buffer,
                   bufferSize);
}

ViStatus Morvn_getAttributeRangeTable(ViSession handle, ViInt32 channel, ViConstString name,
                                      IviRangeTable* rangeTable)
{
    return GetRangeTable("Morvn_getAttributeRangeTable(0x%x, %d, '%s', %p)\n", handle, channel, name,
                         rangeTable);
}

ViStatus Morvn_getAttributeDescriptor(ViSession handle, ViInt32 channel, ViConstString name,
                                      MvAttrDescStruct* descriptor)
{
    return GetDescriptor("Morvn_getAttributeDescriptor(0x%x, %d, '%s', %p)\n", handle, channel, name,
                         descriptor);
}

ViStatus Morvn_setAttributeLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setAttributeLong(0x%x, %d, '%s', %d)\n", handle, channel,
              MvDrvFrame::Text(name), value);
    return SetLong(handle, channel, name, value, 0);
}

ViStatus Morvn_setAttributeDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setAttributeDouble(0x%x, %d, '%s', %f)\n", handle, channel,
              MvDrvFrame::Text(name), value);
    return SetDouble(handle, channel, name, value, 0);
}

ViStatus Morvn_setAttributeString(ViSession handle, ViInt32 channel, ViConstString name, ViConstString value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setAttributeString(0x%x, %d, '%s', %s)\n", handle, channel,
              MvDrvFrame::Text(name), MvDrvFrame::Text(value));
    return SetText(handle, channel, name, value, 0);
}

ViStatus Morvn_getAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value)
{
    return GetValue("(OBSOLETE) Morvn_getAttrLong(0x%x, %d, '%s', %p)\n", handle, channel, name, value);
}

ViStatus Morvn_getAttrDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64* value)
{
    return GetValue("(OBSOLETE) Morvn_getAttrDouble(0x%x, %d, '%s', %p)\n", handle, channel, name, value);
}

ViStatus Morvn_getAttrString(ViSession handle, ViInt32 channel, ViConstString name, ViChar* buffer,
                             ViInt32 bufferSize)
{
    return GetText("(OBSOLETE) Morvn_getAttrString(0x%x, %d, '%s', %p, %d)\n", handle, channel, name, buffer,
                   bufferSize);
}

ViStatus Morvn_getAttrRangeTable(ViSession handle, ViInt32 channel, ViConstString name,
                                 IviRangeTable* rangeTable)
{
    return GetRangeTable("(OBSOLETE) Morvn_getAttrRangeTable(0x%x, %d, '%s', %p)\n", handle, channel, name,
                         rangeTable);
}

ViStatus Morvn_getAttrDescriptor(ViSession handle, ViInt32 channel, ViConstString name,
                                 MvAttrDescStruct* descriptor)
{
    return GetDescriptor("(OBSOLETE) Morvn_getAttrDescriptor(0x%x, %d, '%s', %p)\n", handle, channel, name,
                         descriptor);
}

ViStatus Morvn_setAttrLong(ViSession handle, ViInt32 channel, ViConstString name, ViInt32 value,
                           ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) Morvn_setAttrLong(0x%x, %d, '%s', %d, %d)\n", handle,
              channel, MvDrvFrame::Text(name), value, lock);
    return SetLong(handle, channel, name, value, lock);
}

ViStatus Morvn_setAttrDouble(ViSession handle, ViInt32 channel, ViConstString name, ViReal64 value,
                             ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) Morvn_setAttrDouble(0x%x, %d, '%s', %f, %d)\n", handle,
              channel, MvDrvFrame::Text(name), value, lock);
    return SetDouble(handle, channel, name, value, lock);
}

ViStatus Morvn_setAttrString(ViSession handle, ViInt32 channel, ViConstString name, ViConstString value,
                             ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "(OBSOLETE) Morvn_setAttrString(0x%x, %d, '%s', '%s', %d)\n",
              handle, channel, MvDrvFrame::Text(name), MvDrvFrame::Text(value), lock);
    return SetText(handle, channel, name, value, lock);
}

ViStatus Morvn_setAttrLock(ViSession handle, ViInt32 channel, ViConstString name, ViBoolean lock)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setAttrLock(0x%x, %d, '%s', %d)\n", handle, channel,
              MvDrvFrame::Text(name), lock);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return instrument->GetAttrList().SetAttrLock(channel, name, lock);
    });
}

ViStatus Morvn_setAttrOption(ViSession handle, ViConstString option, ViInt32 value)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setAttrOption(0x%x, '%s', %d)\n", handle,
              MvDrvFrame::Text(option), value);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        return MvDrv_SetAttrOption(*instrument.Get(), option, value);
    });
}

ViStatus Morvn_setAttrCallBackLong(ViSession handle, ViInt32 channel, ViConstString name,
                                   MvAttrCallBackLong callBack, void* user)
{
    return SetCallBack("Morvn_setAttrCallBackLong(0x%x, %d, '%s', %p, %p)\n", handle, channel, name, callBack,
                       user, &UTlAttrList::SetAttrCallBackLong);
}

ViStatus Morvn_setAttrCallBackDouble(ViSession handle, ViInt32 channel, ViConstString name,
                                     MvAttrCallBackDouble callBack, void* user)
{
    return SetCallBack("Morvn_setAttrCallBackDouble(0x%x, %d, '%s', %p, %p)\n", handle, channel, name,
                       callBack, user, &UTlAttrList::SetAttrCallBackDouble);
}

ViStatus Morvn_setAttrCallBackInt64(ViSession handle, ViInt32 channel, ViConstString name,
                                    MvAttrCallBackInt64 callBack, void* user)
{
    return SetCallBack("Morvn_setAttrCallBackInt64(0x%x, %d, '%s', %p, %p)\n", handle, channel, name,
                       callBack, user, &UTlAttrList::SetAttrCallBackInt64);
}

ViStatus Morvn_setAttrCallBackString(ViSession handle, ViInt32 channel, ViConstString name,
                                     MvAttrCallBackString callBack, void* user)
{
    return SetCallBack("Morvn_setAttrCallBackString(0x%x, %d, '%s', %p, %p)\n", handle, channel, name,
                       callBack, user, &UTlAttrList::SetAttrCallBackString);
}

ViStatus Morvn_getAllAttrDescriptors(ViSession handle, const MvAttrDescStruct** descriptors)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getAllAttrDescriptors(0x%x, %p)\n", handle,
              static_cast<void*>(descriptors));
    const auto work = [&](DDrInstr* instrument) {
        if (descriptors == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER2);
        }
        return MvDrv_GetAllAttrDescriptors(instrument, descriptors);
    };
    return MvDrvFrame::RunOnList(handle == AllOnes, handle, work);
}
