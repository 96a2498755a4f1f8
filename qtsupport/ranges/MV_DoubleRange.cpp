#include "MV_DoubleRange.h"

#include <limits>

MV_DoubleRange::MV_DoubleRange()
    : MV_TRange<double>(-static_cast<double>(std::numeric_limits<float>::max()),
                        static_cast<double>(std::numeric_limits<float>::max()), 0.0)
{}

MV_DoubleRange::MV_DoubleRange(double minimum, double maximum, double step)
    : MV_TRange<double>(minimum, maximum, step)
{}
