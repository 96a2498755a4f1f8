#pragma once

#include <cstdint>

// What a calibration test reads of a calibrated value: 0 to 5 the amplitude
// and delay corrections, 6 a trigger gain, 7 and 8 the trigger origins of the
// positive and the negative slope, 9 the AC correction a coupling lacks.
using MvCalParam = int32_t;
