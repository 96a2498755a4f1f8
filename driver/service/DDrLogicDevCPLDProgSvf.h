#pragma once

#include "DDrLogicDevCPLDProg.h"

// The player of Serial Vector Format files: the JTAG kit converts the file
// into a private temporary file of its own ".vme" format (created
// exclusively, removed after the play), which the chip maker's player then
// plays. Nothing is written beside the SVF file.
class DDrLogicDevCPLDProgSvf : public DDrLogicDevCPLDProg
{
public:
    using DDrLogicDevCPLDProg::DDrLogicDevCPLDProg;

    DDrStatus Program(int32_t device, UTlFile& file) override;
};
