#pragma once

#include <cstdint>
#include <vector>

// The options a machine's stop takes its time from: the driver's interrupt
// time-out and the sleep before each wait. Given, they stand until Restore
// puts the defaults of the tests back.
struct WaitOptions
{
    int32_t irqTimeout = 250;
    int32_t enableSleep = 0;
    int32_t sleepValue = 1;

    // The time-out, then the sleep, of weeks: the largest the options hold,
    // which an infinity in the host's options text becomes.
    static std::vector<WaitOptions> OfWeeks();

    void Give() const;
    static void Restore();
};
