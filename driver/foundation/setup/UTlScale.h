#pragma once

#include <cstdint>

// Evenly spaced points first + k * step, k = 0 ... number of points - 1.
class UTlScale
{
public:
    UTlScale(double first = 0.0, double last = 0.0, int32_t numberOfPoints = 1);

    // Fewer than two points make a single point at the last value.
    void Init(double first, double last, int32_t numberOfPoints);

    double GetFirst() const { return m_first; }
    double GetLast() const { return m_last; }
    double GetStep() const { return m_step; }
    int32_t GetNbrPoints() const { return m_numberOfPoints; }

private:
    double m_first = 0.0;
    double m_last = 0.0;
    double m_step = 0.0;
    int32_t m_numberOfPoints = 1;
};
