#pragma once

#include "DDrFpgaFirmwareQW.h"

class TRcQW1066FIRFilter;
class TRcQW1066LookUpTable;

// The FPGA of the QW1066 mezzanine. The device built with register
// configuration 5 carries the named registers: it resets the design and
// checks its clocks after a load, starts the mezzanine's acquisition, and
// loads the FIR coefficients and the converters' look-up tables. Its
// sequences answer MORVANE_ERROR_NOT_SUPPORTED on the other devices.
class DDrFpgaFirmwareQW1066 : public DDrFpgaFirmwareQW
{
public:
    static constexpr MvFPGARegConf NamedRegConf = 5;

    // Timebase status bits.
    static constexpr uint32_t SerdesDcmLocked = 1u << 16;
    static constexpr uint32_t ExternalClockDcmLocked = 1u << 17;
    static constexpr uint32_t IdelayDcmLocked = 1u << 18;
    static constexpr uint32_t AllLocked = 0x0F770000;
    // The busy bit of the FIR and look-up table status registers, the phase
    // detector bit of the ADC status.
    static constexpr uint32_t Busy = 1u << 16;
    static constexpr uint32_t PhaseDetector = 1u << 16;

    DDrFpgaFirmwareQW1066(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);

    // Resets the design and waits for its clock managers; a missing external
    // clock answers MORVANE_WARN_CLOCK_SOURCE on a real module. Executes and
    // clears the caller's list.
    DDrStatus Init(HW_ListExec& list) override;
    // Init, a missing clock as an error, the test pattern, then (unless
    // skipped) the start of the mezzanine's acquisition.
    DDrStatus LoadFull(bool skipCheck);
    DDrStatus LoadFIRFilter(const TRcQW1066FIRFilter& filter, int32_t coefficients16Bit);
    DDrStatus LoadLookup(int32_t tableNbr, const TRcQW1066LookUpTable& table);
    DDrStatus GetVersion(uint32_t* version);

private:
    // The common load of a table: reset, start, the values in `chunks`
    // executions of equal size, the final status.
    DDrStatus LoadTable(HW_ListExec& list, Register control, Register status, Register data, uint32_t start,
                        const int32_t* values, int32_t count, int32_t chunks);
};
