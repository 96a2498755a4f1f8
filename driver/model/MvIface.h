#pragma once

#include <cstdint>

// Bus interface code of a module, kept as a number (0 to 7). Only the codes
// that change the EEPROM layout carry a name: with the extra long load of the
// PCI bridge the common descriptor fields move up by five words.
enum MvIface : int32_t
{
    MvIfaceStandardLoad = 0,
    MvIfaceExtraLongLoad = 2,
    MvIfaceExtraLongLoadAlias = 3,
};
