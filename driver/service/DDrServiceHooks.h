#pragma once

// The hooks through which the device layer reaches this level: installed by
// one explicit call when the library loads (and by the tests that need
// them), never by a static initialiser a linker could drop.
class DDrServiceHooks
{
public:
    // DDrDevice::ProgramMainCPLD programs through DDrLogicDevCPLDMain.
    static void Install();
};
