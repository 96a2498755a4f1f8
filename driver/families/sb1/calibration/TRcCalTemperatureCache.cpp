#include "TRcCalTemperatureCache.h"

#include <atomic>
#include <chrono>

namespace {

int64_t SteadySeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<TRcCalTemperatureCache::MonotonicClock> monotonicClock{&SteadySeconds};

} // namespace

TRcCalTemperatureCache::MonotonicClock TRcCalTemperatureCache::SetMonotonicClock(MonotonicClock clock)
{
    return monotonicClock.exchange(clock != nullptr ? clock : &SteadySeconds);
}

double TRcCalTemperatureCache::Get(int32_t calType, const std::function<double()>& read)
{
    if (calType != CalTypeAutomatic) {
        return read();
    }
    const int64_t now = monotonicClock.load()();
    if (!m_lastTime || now - *m_lastTime > CacheSeconds) {
        m_lastTemperature = read();
        m_lastTime = now;
    }
    return m_lastTemperature;
}
