// The generator's session functions: open and close through the generic
// interface, reset, self-test and calibration on the held instrument.
#include "DDrInterfaceType.h"
#include "DDrLog.h"
#include "MvDrvG4.h"
#include "MvDrvLayer.h"
#include "MvG4Frame.h"
#include "MvStatusCodes.h"

ViStatus MvG4_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViSession* vi)
{
    DDrLogApi(0, "IVIG4_(init)(\"%s\", %d, %d, %p)\n", MvDrvFrame::Text(resourceName), idQuery, reset,
              static_cast<void*>(vi));
    return MvDrvFrame::Guarded([&] {
        return MvG4Frame::LeaveMapped(
            MvDrv_InitWithOptions(InterfaceGeneric, resourceName, idQuery, reset, "", vi).GetCode());
    });
}

ViStatus MvG4_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                              ViConstString optionString, ViSession* vi)
{
    DDrLogApi(0, "IVIG4_(InitWithOptions)(\"%s\", %d, %d, \"%s\", %p)\n", MvDrvFrame::Text(resourceName),
              idQuery, reset, MvDrvFrame::Text(optionString), static_cast<void*>(vi));
    // The status line of an open that found no memory for the device layer
    // would need it too.
    return MvDrvFrame::Guarded([&] {
        return MvG4Frame::LeaveMapped(
            MvDrv_InitWithOptions(InterfaceGeneric, resourceName, idQuery, reset, optionString, vi)
                .GetCode());
    });
}

ViStatus MvG4_close(ViSession vi)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(close)(0x%x)\n", vi);
    return MvDrvFrame::Guarded([&] { return MvG4Frame::LeaveMapped(MvDrv_Close(vi).GetCode()); });
}

ViStatus MvG4_reset(ViSession vi)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(reset)(0x%x)\n", vi);
    return MvG4Frame::RunMapped(
        vi, [&](const MvDrvG4Instrument& instrument) { return MvDrv_Reset(*instrument.GetInstr()); });
}

ViStatus MvG4_self_test(ViSession vi, ViInt16*, ViChar[])
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(self_test)(0x%x)\n", vi);
    return MvG4Frame::RunMapped(vi, [&](const MvDrvG4Instrument& instrument) {
        return MvDrv_Calibrate(*instrument.GetInstr(), 0, 0, 0);
    });
}

ViStatus MvG4_calibrate(ViSession vi)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(calibrate)(0x%x)\n", vi);
    return MvG4Frame::Run(
        vi, [&](const MvDrvG4Instrument& instrument) { return instrument->MvDrv_calibrate(0, 0, 0); });
}

ViStatus MvG4_calibrateEx(ViSession vi, ViInt32 calType, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(vi), "IVIG4_(calibrateEx)(0x%x, %d, %d, %d)\n", vi, calType, modifier,
              flags);
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        return instrument->MvDrv_calibrate(calType, modifier, flags);
    });
}
