// The performance counter and Sleep.
#include "PerformanceCounterHold.h"
#include "Win32Api.h"

#include <chrono>
#include <thread>

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    int64_t count = 0;
    bool available = true;
    PerformanceCounterHold::Held(count, available);
    if (frequency == nullptr || !available) {
        return FALSE;
    }
    frequency->QuadPart = PerformanceCounterHold::TicksPerSecond;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (count == nullptr) {
        return FALSE;
    }
    int64_t heldCount = 0;
    bool available = true;
    if (PerformanceCounterHold::Held(heldCount, available)) {
        count->QuadPart = heldCount;
        return available ? TRUE : FALSE;
    }
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceStart).count();
    return TRUE;
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
