#pragma once

#include <cstdint>

// The impedance class of calibration values: 0 the 50 Ohm class, 1 the
// 1 MOhm class.
using MvCalImpIndex = int32_t;
