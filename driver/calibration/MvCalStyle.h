#pragma once

#include <cstdint>

// The calibration style of a board's measurement service; the 8-bit
// service calibrates in style 1.
using MvCalStyle = int32_t;
