#pragma once

#include <cstdint>

// A sampling rate of the discrete timebases, 0 to 124 by rising frequency:
// rate i samples every m × 10^(6 - i / 7) seconds, m stepping through 1, 0.8,
// 0.5, 0.4, 0.25, 0.2, 0.125 within a decade (42 is 1 s, 105 is 1 ns).
using MvSampRate = int32_t;
