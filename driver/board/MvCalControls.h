#pragma once

#include <cstdint>

// Calibration controls: what the calibrators ask of the hardware while they
// drive it in special ways. The low four bits are a sync field (Sync9 and
// SyncUnused2 combine its bits); every other value is one bit.
enum MvCalControls : uint32_t
{
    MvCalSync3 = 0x1,
    MvCalSync5 = 0x2,
    MvCalSync9 = 0x3,
    MvCalSyncUnused1 = 0x4,
    MvCalSyncUnused2 = 0xF,
    MvCalGenOnDelay = 0x10,
    MvCalGenOnSampEff = 0x20,
    MvCalCalibrateOffsetOrGain = 0x40,
    MvCalSyncOverride = 0x100,
    MvCalDelaySelectOn = 0x200,
    MvCalResyncTDCOn = 0x400,
    MvCalInvertTDCResync = 0x800,
    MvCalInvertClk0OutforCalTDC = 0x1000,
    MvCalCalibrateTDC = 0x10000,
    MvCalUseTDCRange1 = 0x20000,
    MvCalTrigOnFADC2 = 0x100000,
    MvCalUseOwnVCOSettings = 0x200000,
    MvCalFEN863TrigCalibration = 0x400000,
    MvCalGenOnInput = 0x800000,
    MvCalGenOnDelay_Low = 0x1000000,
    MvCalGenOnDelay_SampEffFir = 0x2000000,
    MvCalGenOnDelay_High = 0x4000000,
};
