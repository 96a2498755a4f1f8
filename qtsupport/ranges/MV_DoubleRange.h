#pragma once

#include "MV_TRange.h"

// An interval of reals; by default the range of single-precision numbers
// (as doubles) without a step.
class MV_DoubleRange : public MV_TRange<double>
{
public:
    MV_DoubleRange();
    MV_DoubleRange(double minimum, double maximum, double step);
};
