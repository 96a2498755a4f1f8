#pragma once

#include "DDrFpgaFirmwareQW.h"

// The FPGA of the QW9566 mezzanine. The device built with register
// configuration 6 carries the named registers and, after a load, sets the
// mezzanine up through the FRT9566 board functions.
class DDrFpgaFirmwareQW9566 : public DDrFpgaFirmwareQW
{
public:
    static constexpr MvFPGARegConf NamedRegConf = 6;

    DDrFpgaFirmwareQW9566(HW_Control* control, const MvFPGARegConf& regConf, int32_t fpgaNbr);

    // Executes the caller's list (and clears it). With register
    // configuration 6 the mezzanine set-up follows through the FRT9566 board
    // functions on the device's board context: the mezzanine, its gains and
    // offsets from the EEPROM (none: test mode 0), both memory controllers
    // and the start; a missing timebase clock is the warning
    // MORVANE_WARN_CLOCK_SOURCE. Without a board context a simulated module
    // succeeds and a real one answers MORVANE_ERROR_NOT_SUPPORTED; on a
    // simulated module the board functions' failures do not count.
    DDrStatus Init(HW_ListExec& list) override;
    // Init on a list of its own, a missing clock as an error, then the test
    // pattern.
    DDrStatus LoadFull();

private:
    DDrStatus SetUpMezzanine(void* context) const;
    // Raises the status to a board function's result, unless simulated.
    void Keep(DDrStatus& status, int32_t result) const;

    MvFPGARegConf m_regConf;
};
