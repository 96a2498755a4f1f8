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
    // The spread of a run of intervals as they come: their mean and the sum
    // of their squared deviations from it. The sum of the squares less the
    // square of the sum loses a small jitter on a long interval (100 ns on
    // a second) to rounding; the deviations from the running mean keep it.
    struct Spread
    {
        int count = 0;
        double mean = 0.0;
        double squaredDeviations = 0.0;

        void Add(double value);
        // The sample standard deviation; 0 for fewer than two intervals.
        double Deviation() const;
    };

    // A mark's record with the spreads of all its intervals and of those
    // after the first.
    struct MarkStatistics
    {
        Z_TimingStatistics record{};
        Spread all;
        Spread afterFirst;
    };

    std::unique_ptr<MarkStatistics[]> m_statistics;
};
