#pragma once

#include "Z_Timer.h"

// The intervals measured on one mark. Z_Timing::Statistics hands out a copy
// in which the sums have become means and deviations (see there).
struct Z_TimingStatistics
{
    int count;
    double first;
    double minimum;
    double maximum;
    double sum;
    double sumOfSquares;
    double sumAfterFirst;
    double sumOfSquaresAfterFirst;
};

// A timer that keeps running statistics of the intervals Elapsed measures
// on each mark.
class Z_Timing : public Z_Timer
{
public:
    Z_Timing();
    ~Z_Timing() override;

    void ResetStatistics(int index);
    double Elapsed(int index) override;
    // The count; when it is not 0, out receives the record with sum as the
    // mean, sumOfSquares as the sample standard deviation, and the two
    // "after first" fields as the mean and deviation without the first
    // interval (0 where too few intervals were measured).
    int Statistics(int index, Z_TimingStatistics& out) const;

private:
    std::unique_ptr<Z_TimingStatistics[]> m_statistics;
};
