#pragma once

#include <cstdint>

#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"

class GEnInstr;

// The driver-level functions of the third-generation generator: each takes
// the instrument its caller has looked up and API-locked, writes its call
// line, runs one generation operation and logs a non-zero status. They take
// no lock of their own.
using MvDrvG4Instrument = LockedInstrumentPtrT<GEnInstr>;

DDrStatus MvDrvG4_GetNbrChannels(const MvDrvG4Instrument& instrument, int32_t* count);
// done receives 1 when no generation runs.
DDrStatus MvDrvG4_GenDone(const MvDrvG4Instrument& instrument, uint16_t* done);
DDrStatus MvDrvG4_StartGeneration(const MvDrvG4Instrument& instrument);
DDrStatus MvDrvG4_StopGeneration(const MvDrvG4Instrument& instrument);
DDrStatus MvDrvG4_SendSoftwareTrigger(const MvDrvG4Instrument& instrument);
// Restarts a running generation so that the boards load the changed setup;
// a stopped one stays stopped.
DDrStatus MvDrvG4_UpdateGeneration(const MvDrvG4Instrument& instrument);
// The generator always uses trigger class 0: another class is not refused,
// the setup adapts it and the answer is MORVANE_WARN_SETUP_ADAPTED. The
// further longs and doubles are only logged.
DDrStatus MvDrvG4_ConfigTrigClass(const MvDrvG4Instrument& instrument, int32_t trigClass,
                                  int32_t sourcePattern, int32_t validatePattern, int32_t holdType,
                                  double holdValue1, double holdValue2);
DDrStatus MvDrvG4_GetTrigClass(const MvDrvG4Instrument& instrument, int32_t* trigClass,
                               int32_t* sourcePattern, int32_t* validatePattern, int32_t* holdType,
                               double* holdValue1, double* holdValue2);
