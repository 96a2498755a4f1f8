#pragma once

#include <cstdint>

// Which delay calibration applies to an acquisition configuration, as the
// board configuration decides it from sparsing and interleave.
using MvDelayCase = int32_t;
