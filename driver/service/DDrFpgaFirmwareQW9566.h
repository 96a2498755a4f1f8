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
    // configuration 6 the mezzanine set-up follows; the FRT9566 board
    // functions it needs are not part of this driver, so a real module
    // answers MORVANE_ERROR_NOT_SUPPORTED and a simulated one succeeds.
    DDrStatus Init(HW_ListExec& list) override;
    // Init on a list of its own, a missing clock as an error, then the test
    // pattern.
    DDrStatus LoadFull();

private:
    MvFPGARegConf m_regConf;
};
