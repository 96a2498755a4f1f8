// The time-to-digital service entry: the converters have no logic-device
// registers to reach, so the instrument refuses it.
#include "DTmInstrA.h"
#include "MvDrvFrame.h"
#include "MvDrvT3.h"

ViStatus MorvnT3_internalDeviceIO(ViSession instrumentID, ViChar* deviceName, ViInt32 registerID,
                                  ViInt32 nbrValues, ViInt32* dataArray, ViInt32 readWrite, ViInt32 flags)
{
    return MvDrvFrame::Run<DTmInstrA>(instrumentID, [&](const LockedInstrumentPtrT<DTmInstrA>& instrument) {
        return instrument->MvDrv_logicDeviceIO(deviceName, registerID, nbrValues, dataArray, readWrite, flags,
                                               true);
    });
}
