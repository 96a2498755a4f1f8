#include "Z_Timing.h"

#include <cmath>

namespace {

// The sample standard deviation of count values from their sum and sum of
// squares; rounding can leave a radicand a hair below zero for equal values.
double Deviation(double sum, double sumOfSquares, int count)
{
    const double radicand = (sumOfSquares - sum * sum / count) / (count - 1);
    return radicand > 0.0 ? std::sqrt(radicand) : 0.0;
}

} // namespace

Z_Timing::Z_Timing()
{
    if (!IsValid()) {
        return;
    }
    m_statistics = std::make_unique<Z_TimingStatistics[]>(MarkCount);
    for (int index = 0; index < MarkCount; ++index) {
        ResetStatistics(index);
    }
}

Z_Timing::~Z_Timing() = default;

void Z_Timing::ResetStatistics(int index)
{
    if (IsValid()) {
        m_statistics[ClampedIndex(index)] = Z_TimingStatistics{};
    }
}

double Z_Timing::Elapsed(int index)
{
    const int mark = ClampedIndex(index);
    const double value = Z_Timer::Elapsed(mark);
    if (!IsValid()) {
        return value;
    }
    Z_TimingStatistics& record = m_statistics[mark];
    if (value > record.maximum) {
        record.maximum = value;
    } else if (value < record.minimum) {
        record.minimum = value;
    }
    record.sum += value;
    record.sumOfSquares += value * value;
    if (record.count == 0) {
        record.count = 1;
        record.first = value;
        record.minimum = value;
        record.maximum = value;
    } else {
        ++record.count;
        record.sumAfterFirst += value;
        record.sumOfSquaresAfterFirst += value * value;
    }
    return value;
}

int Z_Timing::Statistics(int index, Z_TimingStatistics& out) const
{
    if (!IsValid()) {
        return 0;
    }
    const Z_TimingStatistics& record = m_statistics[ClampedIndex(index)];
    const int count = record.count;
    if (count <= 0) {
        return count;
    }
    out = record;
    out.sum = record.sum / count;
    out.sumOfSquares = count >= 2 ? Deviation(record.sum, record.sumOfSquares, count) : 0.0;
    out.sumAfterFirst = count >= 2 ? record.sumAfterFirst / (count - 1) : 0.0;
    out.sumOfSquaresAfterFirst =
        count >= 3 ? Deviation(record.sumAfterFirst, record.sumOfSquaresAfterFirst, count - 1) : 0.0;
    return count;
}
