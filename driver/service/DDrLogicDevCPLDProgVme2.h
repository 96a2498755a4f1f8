#pragma once

#include "DDrLogicDevCPLDProg.h"

// The player of the chip maker's ".vme" files: the JTAG kit reads and plays
// the file itself, driving the lines through the callbacks of this player
// while it holds the kit's binding. Only the file's name is used.
class DDrLogicDevCPLDProgVme2 : public DDrLogicDevCPLDProg
{
public:
    using DDrLogicDevCPLDProg::DDrLogicDevCPLDProg;

    // MORVANE_ERROR_ALREADY_OPEN while another play holds the kit.
    DDrStatus Program(int32_t device, UTlFile& file) override;
};
