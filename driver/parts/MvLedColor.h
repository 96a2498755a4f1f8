#pragma once

#include <cstdint>

// The colour of a board's LED as the C interface names it: 1, 2 and 3 the
// three colours, any other value the LED off.
using MvLedColor = int32_t;
