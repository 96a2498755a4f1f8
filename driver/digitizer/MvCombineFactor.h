#pragma once

#include <cstdint>

// How many converters sample one signal, as the index of the timebase's
// scale tables: 0 for one, 1 for two, 2 for four.
using MvCombineFactor = int32_t;
