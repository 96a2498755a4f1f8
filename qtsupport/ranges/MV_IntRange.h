#pragma once

#include "MV_TRange.h"

// An interval of 32-bit integers; by default the whole 32-bit range
// without a step.
class MV_IntRange : public MV_TRange<int>
{
public:
    MV_IntRange();
    MV_IntRange(int minimum, int maximum, int step);
};
