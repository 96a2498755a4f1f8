#include "Z_Timer.h"

#include "Win32Api.h"

#include <algorithm>

namespace {

int64_t CounterNow()
{
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

} // namespace

Z_Timer::Z_Timer() : m_valid(0), m_frequency(0), m_ticksPerSecond(-1.0)
{
    LARGE_INTEGER frequency{};
    m_valid = QueryPerformanceFrequency(&frequency) != FALSE && frequency.QuadPart > 0 ? 1 : 0;
    if (m_valid == 0) {
        return;
    }
    m_frequency = frequency.QuadPart;
    m_ticksPerSecond = static_cast<double>(m_frequency);
    m_marks = std::make_unique<int64_t[]>(MarkCount);
    Reset();
}

Z_Timer::~Z_Timer() = default;

void Z_Timer::Reset()
{
    MarkMask(0xFFFFFFFFu);
}

void Z_Timer::MarkMask(uint32_t mask)
{
    if (!IsValid()) {
        return;
    }
    const int64_t now = CounterNow();
    for (int index = 0; index < MarkCount; ++index) {
        if ((mask >> index & 1u) != 0) {
            m_marks[index] = now;
        }
    }
}

void Z_Timer::Mark(int index)
{
    if (IsValid()) {
        m_marks[ClampedIndex(index)] = CounterNow();
    }
}

double Z_Timer::Elapsed(int index)
{
    if (!IsValid()) {
        return -1.0;
    }
    // Unsigned arithmetic keeps a counter that wrapped from overflowing.
    const auto ticks = static_cast<int64_t>(static_cast<uint64_t>(CounterNow()) -
                                            static_cast<uint64_t>(m_marks[ClampedIndex(index)]));
    return static_cast<double>(ticks) / m_ticksPerSecond;
}

int Z_Timer::ClampedIndex(int index)
{
    return std::clamp(index, 0, MarkCount - 1);
}
