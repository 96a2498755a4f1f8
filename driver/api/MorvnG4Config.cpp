// The digitizer interface's mode and trigger-class functions for
// generators: the driver's codes, untranslated.
#include <cmath>

#include "DDrLog.h"
#include "GEnInstr.h"
#include "MvDrvG4.h"
#include "MvG4Frame.h"
#include "MvStatusCodes.h"

ViStatus MorvnG4_configMode(ViSession vi, ViInt32 mode, ViInt32 modifier, ViInt32 flags)
{
    DDrLogApi(MvDrvFrame::Device(vi), "MorvnG4_configMode(0x%x, %d, %d, 0x%x)\n", vi, mode, modifier, flags);
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        return instrument->MvDrvD1_configMode(mode, modifier, flags);
    });
}

ViStatus MorvnG4_getMode(ViSession vi, ViInt32* mode, ViInt32* modifier, ViInt32* flags)
{
    DDrLogApi(MvDrvFrame::Device(vi), "MorvnG4_getMode(0x%x, %p, %p, %p)\n", vi, static_cast<void*>(mode),
              static_cast<void*>(modifier), static_cast<void*>(flags));
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        const DDrStatus refused = MvDrvFrame::FirstNull({mode, modifier, flags}, 2);
        if (refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        return instrument->MvDrvD1_getMode(mode, modifier, flags);
    });
}

ViStatus MorvnG4_configTrigClass(ViSession vi, ViInt32 trigClass, ViInt32 sourcePattern,
                                 ViInt32 validatePattern, ViInt32 holdType, ViReal64 holdValue1,
                                 ViReal64 holdValue2)
{
    DDrLogApi(MvDrvFrame::Device(vi), "MorvnG4_configTrigClass(0x%x, %d, %d, %d, %d, %f, %f)\n", vi,
              trigClass, sourcePattern, validatePattern, holdType, holdValue1, holdValue2);
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        if (std::isnan(holdValue1)) {
            return DDrStatus(VI_ERROR_PARAMETER6);
        }
        if (std::isnan(holdValue2)) {
            return DDrStatus(VI_ERROR_PARAMETER7);
        }
        return MvDrvG4_ConfigTrigClass(instrument, trigClass, sourcePattern, validatePattern, holdType,
                                       holdValue1, holdValue2);
    });
}

ViStatus MorvnG4_getTrigClass(ViSession vi, ViInt32* trigClass, ViInt32* sourcePattern,
                              ViInt32* validatePattern, ViInt32* holdType, ViReal64* holdValue1,
                              ViReal64* holdValue2)
{
    DDrLogApi(MvDrvFrame::Device(vi), "MorvnG4_getTrigClass(0x%x, %p, %p, %p, %p, %p, %p)\n", vi,
              static_cast<void*>(trigClass), static_cast<void*>(sourcePattern),
              static_cast<void*>(validatePattern), static_cast<void*>(holdType),
              static_cast<void*>(holdValue1), static_cast<void*>(holdValue2));
    return MvG4Frame::Run(vi, [&](const MvDrvG4Instrument& instrument) {
        const DDrStatus refused = MvDrvFrame::FirstNull(
            {trigClass, sourcePattern, validatePattern, holdType, holdValue1, holdValue2}, 2);
        if (refused.GetCode() != VI_SUCCESS) {
            return refused;
        }
        return MvDrvG4_GetTrigClass(instrument, trigClass, sourcePattern, validatePattern, holdType,
                                    holdValue1, holdValue2);
    });
}
