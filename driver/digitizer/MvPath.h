#pragma once

#include <cstdint>

// The signal path of a channel combination: the row of the board's
// combination table ("Combine1", "Combine2Ch1" ...).
using MvPath = int32_t;
