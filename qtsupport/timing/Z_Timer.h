#pragma once

#include <cstdint>
#include <memory>

// Short intervals on the performance counter: 32 time marks, each a raw
// counter value, and the seconds passed since any of them. Built for
// bounded polling loops (try, Z_Sleep, try again until a mark is old
// enough). Without a performance counter the timer is not valid: nothing is
// marked and Elapsed answers -1. Not synchronised: a timer belongs to the
// thread that uses it.
class Z_Timer
{
public:
    static constexpr int MarkCount = 32;

    Z_Timer();
    virtual ~Z_Timer();
    Z_Timer(const Z_Timer&) = delete;
    Z_Timer& operator=(const Z_Timer&) = delete;

    bool IsValid() const { return m_valid != 0; }
    void Reset();
    void MarkMask(uint32_t mask);
    // Indices outside 0..31 mean the nearest mark, here and in Elapsed.
    void Mark(int index);
    // Seconds since the mark, -1 when the timer is not valid.
    virtual double Elapsed(int index);

protected:
    static int ClampedIndex(int index);

private:
    int m_valid;
    int64_t m_frequency;
    std::unique_ptr<int64_t[]> m_marks;
    double m_ticksPerSecond;
};
