#include "Z_Timing.h"

#include <cmath>

void Z_Timing::Spread::Add(double value)
{
    ++count;
    const double before = value - mean;
    mean += before / count;
    squaredDeviations += before * (value - mean);
}

double Z_Timing::Spread::Deviation() const
{
    // Equal intervals add exactly 0; a sum rounded below 0 has no root.
    return count >= 2 && squaredDeviations > 0.0 ? std::sqrt(squaredDeviations / (count - 1)) : 0.0;
}

Z_Timing::Z_Timing()
{
    if (!IsValid()) {
        return;
    }
    m_statistics = std::make_unique<MarkStatistics[]>(MarkCount);
    for (int index = 0; index < MarkCount; ++index) {
        ResetStatistics(index);
    }
}

Z_Timing::~Z_Timing() = default;

void Z_Timing::ResetStatistics(int index)
{
    if (IsValid()) {
        m_statistics[ClampedIndex(index)] = MarkStatistics{};
    }
}

double Z_Timing::Elapsed(int index)
{
    const int mark = ClampedIndex(index);
    const double value = Z_Timer::Elapsed(mark);
    if (!IsValid()) {
        return value;
    }
    MarkStatistics& statistics = m_statistics[mark];
    Z_TimingStatistics& record = statistics.record;
    if (value > record.maximum) {
        record.maximum = value;
    } else if (value < record.minimum) {
        record.minimum = value;
    }
    record.sum += value;
    statistics.all.Add(value);
    if (record.count == 0) {
        record.count = 1;
        record.first = value;
        record.minimum = value;
        record.maximum = value;
    } else {
        ++record.count;
        record.sumAfterFirst += value;
        statistics.afterFirst.Add(value);
    }
    return value;
}

int Z_Timing::Statistics(int index, Z_TimingStatistics& out) const
{
    if (!IsValid()) {
        return 0;
    }
    const MarkStatistics& statistics = m_statistics[ClampedIndex(index)];
    const Z_TimingStatistics& record = statistics.record;
    const int count = record.count;
    if (count <= 0) {
        return count;
    }
    out = record;
    out.sum = record.sum / count;
    out.sumOfSquares = statistics.all.Deviation();
    out.sumAfterFirst = count >= 2 ? record.sumAfterFirst / (count - 1) : 0.0;
    out.sumOfSquaresAfterFirst = statistics.afterFirst.Deviation();
    return count;
}
