#pragma once

#include <cstdint>

// Device type of a module, as its EEPROM and the model table give it. The
// codes are the ones clients see through the C interface.
enum MvDevType : int32_t
{
    MvDevTypeNone = 0,
    MvDevTypeDigitizer = 1,
    MvDevTypeGeneratorG2 = 2,
    MvDevTypeDigitizerGeneratorG2 = 3,
    MvDevTypeTdc = 4,
    MvDevTypeGeneratorG4 = 5,
    MvDevTypeDigitizerGeneratorG4 = 6,
    MvDevTypeOtherDigitizer = 7,
};
