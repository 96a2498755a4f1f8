#pragma once

#include <cstdint>

// One of the two comparators of a trigger input: 0 or 1.
using MvTrigComparators = int32_t;
