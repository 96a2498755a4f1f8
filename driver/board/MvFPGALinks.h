#pragma once

#include <cstdint>

// The data links between a board's FPGAs (3 on the boards whose processing
// and communication FPGAs are split).
using MvFPGALinks = int32_t;
