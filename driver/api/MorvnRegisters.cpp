// The generic register functions, by name and by address. While the safety
// lock is set, the functions by address refuse every call, before the handle
// is tested.
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "MvDrvCalls.h"
#include "MvDrvFrame.h"
#include "MvDrvGeneric.h"
#include "MvDrvLayer.h"

namespace {

// The instrument is looked up (and locked) first, then the lock refuses.
template <typename Work> ViStatus ByAddress(ViSession handle, MvDrvFrame::Suspension suspension, Work work)
{
    return MvDrvFrame::Guarded([&]() -> ViStatus {
        const MvDrvInstrument instrument(static_cast<int32_t>(handle));
        if (DDrIOInterface::Hold()->IsSafetyLockOn()) {
            return MvDrvFrame::Refuse(MORVANE_ERROR_NO_ACCESS);
        }
        if (!instrument) {
            return MvDrvFrame::Refuse(VI_ERROR_PARAMETER1);
        }
        if (suspension == MvDrvFrame::TestSuspension && instrument->IsSuspended()) {
            return MvDrvFrame::Refuse(MORVANE_ERROR_INVALID_HANDLE);
        }
        return DDrStatus(work(instrument)).DDrLogApi_status();
    });
}

} // namespace

ViStatus Morvn_getRegister(ViSession handle, ViInt32 module, ViConstString name, ViInt32 reserved,
                           ViUInt32* value, ViBoolean* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getRegister(0x%x, %d, '%s', %d, %p, %p)\n", handle, module,
              MvDrvFrame::Text(name), reserved, static_cast<void*>(value), static_cast<void*>(flags));
    return MvDrvFrame::Run(handle, MvDrvFrame::NoSuspensionTest, [&](const MvDrvInstrument& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (value == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        return MvDrv_GetRegister(instrument, module, name, value, flags);
    });
}

ViStatus Morvn_setRegister(ViSession handle, ViInt32 module, ViConstString name, ViInt32 reserved,
                           ViUInt32 value, ViBoolean flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setRegister(0x%x, %d, '%s', %d, %d, %d)\n", handle, module,
              MvDrvFrame::Text(name), reserved, value, flags);
    return MvDrvFrame::Run(handle, [&](const MvDrvInstrument& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER4);
        }
        if (flags >= 2) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        return MvDrv_SetRegister(instrument, module, name, value, flags);
    });
}

ViStatus Morvn_getRegisterByAddr(ViSession handle, ViInt32 module, ViInt32 zone, ViUInt32 address,
                                 ViInt32 reserved, ViUInt32* value, ViBoolean* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_getRegisterByAddr(0x%x, %d, %d, 0x%x, %d, %p, %p)\n", handle,
              module, zone, address, reserved, static_cast<void*>(value), static_cast<void*>(flags));
    return ByAddress(handle, MvDrvFrame::NoSuspensionTest, [&](const MvDrvInstrument& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (value == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        return MvDrv_GetRegisterByAddr(instrument, module, static_cast<uint32_t>(zone), address, value,
                                       flags);
    });
}

ViStatus Morvn_getRegisterByAddrMulti(ViSession handle, ViInt32 module, ViInt32 zone, ViUInt32 address,
                                      ViInt32 reserved, ViUInt32 count, ViUInt32* values, ViBoolean* flags)
{
    DDrLogApi(MvDrvFrame::Device(handle),
              "Morvn_getRegisterByAddrMulti(0x%x, %d, %d, 0x%x, %d, %d, %p, %p)\n", handle, module, zone,
              address, reserved, count, static_cast<void*>(values), static_cast<void*>(flags));
    return ByAddress(handle, MvDrvFrame::NoSuspensionTest, [&](const MvDrvInstrument& instrument) {
        constexpr ViUInt32 MostValues = 0x7FFFFFFE;
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (count < 1 || count > MostValues) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        if (values == nullptr) {
            return DDrStatus(VI_ERROR_PARAMETER7);
        }
        return MvDrv_GetRegisterByAddrMulti(instrument, module, static_cast<uint32_t>(zone), address, count,
                                            values, flags);
    });
}

ViStatus Morvn_setRegisterByAddr(ViSession handle, ViInt32 module, ViInt32 zone, ViUInt32 address,
                                 ViInt32 reserved, ViUInt32 value, ViBoolean flags)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_setRegisterByAddr(0x%x, %d, %d, 0x%x, %d, %d, %d)\n", handle,
              module, zone, address, reserved, value, flags);
    return ByAddress(handle, MvDrvFrame::TestSuspension, [&](const MvDrvInstrument& instrument) {
        if (reserved != 0) {
            return DDrStatus(VI_ERROR_PARAMETER5);
        }
        if (flags != 0) {
            return DDrStatus(VI_ERROR_PARAMETER7);
        }
        return MvDrv_SetRegisterByAddr(instrument, module, static_cast<uint32_t>(zone), address, value,
                                       flags);
    });
}

ViStatus Morvn_hardwareRegister(ViSession handle, ViInt32 registerIndex, ViInt32 query, ViAddr data)
{
    DDrLogApi(MvDrvFrame::Device(handle), "Morvn_hardwareRegister(0x%x, %d, %d, %p)\n", handle, registerIndex,
              query, data);
    return MvDrvCalls::HardwareRegister(handle, registerIndex, query, data);
}
