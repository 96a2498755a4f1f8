#pragma once

#include "UTlOnException.h"

// Runs the steps of a calibration; when they throw (out of memory), puts
// back what they switched for the run alone (flags, settings, parked codes),
// as their end does, before the exception goes on. A put-back that fails in
// turn leaves the first exception to go on.
template <typename Steps, typename PutBack>
void PuttingBackOnThrow(const Steps& steps, const PutBack& putBack)
{
    const UTlOnException onThrow([&putBack] {
        try {
            putBack();
        } catch (...) {
        }
    });
    steps();
}
