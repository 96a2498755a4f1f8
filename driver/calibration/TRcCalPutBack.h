#pragma once

// Runs the steps of a calibration; when they throw (out of memory), puts
// back what they switched for the run alone (flags, settings, parked codes),
// as their end does, before the exception goes on. A put-back that fails in
// turn leaves the first exception to go on. A handler, not a guard on the
// count of exceptions in flight: the end of the host's thread inside a
// callback the steps call (pthread_exit, a cancellation) unwinds without
// counting as one, and the board must not keep the run's flags after it.
template <typename Steps, typename PutBack>
void PuttingBackOnThrow(const Steps& steps, const PutBack& putBack)
{
    try {
        steps();
    } catch (...) {
        try {
            putBack();
        } catch (...) {
        }
        throw;
    }
}
