#pragma once

#include <cstdint>
#include <type_traits>

// One closed interval of legal values with the step that applies inside
// it; a step of 0 means the interval has none of its own.
template <typename T> class MV_TRange
{
public:
    // Widths of integer intervals are taken in 64 bits: the whole 32-bit
    // range is 2^32 - 1 wide.
    using Distance = std::conditional_t<std::is_integral_v<T>, int64_t, T>;

    MV_TRange(T minimum, T maximum, T step) : m_minimum(minimum), m_maximum(maximum), m_step(step) {}
    MV_TRange(const MV_TRange& other) = default;
    MV_TRange& operator=(const MV_TRange& other) = default;
    virtual ~MV_TRange() = default;

    T Minimum() const { return m_minimum; }
    T Maximum() const { return m_maximum; }
    T Step() const { return m_step; }
    void SetMinimum(T minimum) { m_minimum = minimum; }
    void SetMaximum(T maximum) { m_maximum = maximum; }
    void SetStep(T step) { m_step = step; }

    Distance Width() const { return static_cast<Distance>(m_maximum) - static_cast<Distance>(m_minimum); }
    bool Contains(T value) const { return m_minimum <= value && value <= m_maximum; }

    bool operator==(const MV_TRange& other) const
    {
        return m_minimum == other.m_minimum && m_maximum == other.m_maximum && m_step == other.m_step;
    }

private:
    T m_minimum;
    T m_maximum;
    T m_step;
};
