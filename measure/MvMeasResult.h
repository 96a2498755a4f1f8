#pragma once

#include "MvVisaTypes.h"

// The outcome of one measurement. A failed measurement carries 0 as its
// value, so the caller's result array never holds an undefined value.
struct MvMeasResult
{
    ViStatus status = 0;
    double value = 0.0;

    static MvMeasResult Value(double value) { return MvMeasResult{0, value}; }
    static MvMeasResult Failure(ViStatus status) { return MvMeasResult{status, 0.0}; }
};
