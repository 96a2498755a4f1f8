#pragma once

#include <cmath>

#include "MvMeasStd.h"
#include "MvVisaTypes.h"

// The outcome of one measurement. A failed measurement carries 0 as its
// value, so the caller's result array never holds an undefined value.
struct MvMeasResult
{
    ViStatus status = 0;
    double value = 0.0;

    static MvMeasResult Value(double value) { return MvMeasResult{0, value}; }
    static MvMeasResult Failure(ViStatus status) { return MvMeasResult{status, 0.0}; }
    // A time step or a first time near the largest double can carry a time
    // past it: infinity, or not a number, is no time.
    static MvMeasResult Time(double time) { return Finite(time); }
    // A difference of levels near the largest double, or of infinite
    // samples, can pass it or be no number: that is no value either.
    static MvMeasResult Finite(double value)
    {
        return std::isfinite(value) ? Value(value) : Failure(MVMEAS_ERR_COULD_NOT_EVALUATE);
    }
};
