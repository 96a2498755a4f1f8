#pragma once

#include <cstdint>

// Where an FPGA's configuration registers sit in the board's register space
// (0 to 7; 3 means the FPGA configures itself and has none).
using MvFPGARegConf = int32_t;
