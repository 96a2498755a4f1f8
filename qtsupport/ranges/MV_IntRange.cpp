#include "MV_IntRange.h"

#include <limits>

MV_IntRange::MV_IntRange()
    : MV_TRange<int>(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0)
{}

MV_IntRange::MV_IntRange(int minimum, int maximum, int step) : MV_TRange<int>(minimum, maximum, step) {}
