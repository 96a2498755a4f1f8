#pragma once

#include <cstdint>

// The family of C functions that asks for an instrument: each family
// addresses only the instruments it accepts, and counts them apart.
enum DDrInterfaceType : int32_t
{
    InterfaceGeneric = 0,
    InterfaceDigitizer = 1,
    InterfaceGeneratorG2 = 2,
    InterfaceTdc = 3,
    InterfaceGeneratorG4 = 4,
};
