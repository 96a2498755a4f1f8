#pragma once

#include <cstdint>

// The quad-ADC (Brisa) family as the layers below it meet it: what it enters
// in their hooks and tables. Whoever loads the library calls Register once,
// before any descriptor is decoded; an explicit call, so that no linker
// drops the family from a static library.
class TRcFamilyQuad
{
public:
    // The model table's descriptor kind of the Brisa descriptor, which is
    // also the family code of its simulated module.
    static constexpr int32_t DescKindBrisa = 0;

    // The Brisa descriptor class, its simulated module, the maker of the
    // FPGA devices of register configuration 3, the Brisa board for board
    // type 2, the board configuration the sync-bus-3 detection loads with
    // and the firmware memory the averager setups are bounded by.
    static void Register();
};
