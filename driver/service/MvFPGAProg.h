#pragma once

#include <cstdint>

// How an FPGA's bit-stream bytes become configuration data words (0, 1 or 2).
using MvFPGAProg = int32_t;
