#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The board temperature as an automatic calibration sees it: read at most
// once a minute, on a clock that never goes back (tests put another in
// place); every other calibration reads it afresh and leaves the cache
// alone. The first automatic calibration always reads it.
class TRcCalTemperatureCache
{
public:
    static constexpr int64_t CacheSeconds = 60;
    static constexpr int32_t CalTypeAutomatic = 5;

    // Seconds of a clock that never goes back.
    using MonotonicClock = int64_t (*)();

    // Returns the clock it replaces; null puts the steady clock back.
    static MonotonicClock SetMonotonicClock(MonotonicClock clock);

    double Get(int32_t calType, const std::function<double()>& read);

private:
    std::optional<int64_t> m_lastTime;
    double m_lastTemperature = 0.0;
};
