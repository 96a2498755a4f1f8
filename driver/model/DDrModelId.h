#pragma once

#include <cstdint>

// Model identifier: the row number of the model table. Code elsewhere compares
// identifiers with the row numbers; only the ones this layer tests are named.
enum DDrModelId : uint32_t
{
    DDrModelIdUnknown = 0,
    DDrModelIdR3659E663 = 87,
};
