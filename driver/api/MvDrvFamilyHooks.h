#pragma once

#include <cstdint>

#include "DDrStatus.h"

class DDrInstr;

// The operations of instrument families that some digitizer C functions
// reach beyond the digitizer model: the on-board processing of the
// averagers, the frequency counter, the look-up tables in a board's EEPROM.
// Each family enters its entries when the library loads (tests enter
// doubles); without an entry, or for an instrument that is not of the
// entry's family, the C function answers as for a failed down-cast.
struct MvDrvAveragerHooks
{
    bool (*isFamily)(const DDrInstr& instrument);
    bool (*hasAveragerSetup)(const DDrInstr& instrument);
    DDrStatus (*processingStart)(DDrInstr& instrument, int32_t type, int32_t flags);
    DDrStatus (*processingRunning)(DDrInstr& instrument, bool* running);
    DDrStatus (*processingStop)(DDrInstr& instrument);
    // Waits with the instrument's API lock released.
    DDrStatus (*waitForProcessingEnd)(DDrInstr& instrument, int32_t timeoutMs);
};

struct MvDrvCounterHooks
{
    bool (*isFamily)(const DDrInstr& instrument);
    bool (*hasCounterSetup)(const DDrInstr& instrument);
    DDrStatus (*readFCounter)(DDrInstr& instrument, double* result);
};

struct MvDrvLookUpTableHooks
{
    bool (*isFamily)(const DDrInstr& instrument);
    DDrStatus (*writeLookUpTable)(DDrInstr& instrument, int32_t adc, double value, int32_t target,
                                  int32_t count, int32_t* table);
};

class MvDrvFamilyHooks
{
public:
    // A null entry removes the family's; the entries must outlive their use.
    static void SetAverager(const MvDrvAveragerHooks* hooks);
    static void SetCounter(const MvDrvCounterHooks* hooks);
    static void SetLookUpTable(const MvDrvLookUpTableHooks* hooks);

    // The family's entries when the instrument is of that family, else null.
    static const MvDrvAveragerHooks* Averager(const DDrInstr& instrument);
    static const MvDrvCounterHooks* Counter(const DDrInstr& instrument);
    static const MvDrvLookUpTableHooks* LookUpTable(const DDrInstr& instrument);
};
