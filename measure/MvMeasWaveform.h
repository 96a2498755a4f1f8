#pragma once

#include <cstdint>

#include "MvVisaTypes.h"

// Whole-record sums of samples and of their squares.
struct MvMeasSums
{
    double sum = 0.0;
    double sumOfSquares = 0.0;
};

struct MvMeasExtremes
{
    double minimum = 0.0;
    double maximum = 0.0;
};

// What one pass over the whole record finds: the indexes of the first
// minimum and the first maximum, and the sums when asked for.
struct MvMeasRecordScan
{
    int32_t minIndex = 0;
    int32_t maxIndex = 0;
    MvMeasSums sums;
};

// What a period scan looks for: crossings of the level with the hysteresis,
// and whether to sum over the whole periods.
struct MvMeasPeriodRequest
{
    double level = 0.0;
    double hysteresis = 0.0;
    bool sums = false;
};

// Crossing indexes of the whole periods of a record, the number of whole
// periods between the first and the last of them, and the sums over these
// periods: the samples from the first crossing up to, not including, the
// last.
struct MvMeasPeriods
{
    int32_t firstCrossing = 0;
    int32_t lastCrossing = 0;
    int32_t periodCount = 0;
    MvMeasSums sums;
};

// A caller-owned sample array with its time axis, and the scans that every
// measurement builds on. Positions are fractional sample indexes; no scan
// reads outside the record.
class MvMeasWaveform
{
public:
    // A negative count is an empty record.
    MvMeasWaveform(const double* samples, int32_t count, double interval, double firstTime);

    int32_t Count() const { return m_count; }
    double Sample(int32_t index) const { return m_samples[index]; }
    // The samples from index on, for loops the compiler vectorises.
    const double* SamplesFrom(int32_t index) const { return m_samples + index; }
    double Interval() const { return m_interval; }
    double TimeAt(double position) const { return m_firstTime + position * m_interval; }
    // The time from a position on another waveform to a position on this
    // one. The first times are subtracted before the positions' times are
    // added: a first time far from 0 would round those away at a fine time
    // step.
    double TimeSince(const MvMeasWaveform& other, double otherPosition, double position) const
    {
        return (m_firstTime - other.m_firstTime) + (position * m_interval - otherPosition * other.m_interval);
    }

    // The first index from start on whose sample satisfies the predicate;
    // Count() when there is none.
    template <typename Predicate> int32_t FindFirst(int32_t start, Predicate predicate) const
    {
        if (start >= m_count) {
            return m_count;
        }
        int32_t index = start;
        while (index < m_count && !predicate(m_samples[index])) {
            ++index;
        }
        return index;
    }

    int32_t FindAtOrAbove(int32_t start, double level) const
    {
        return FindFirst(start, [level](double s) { return s >= level; });
    }
    int32_t FindBelow(int32_t start, double level) const
    {
        return FindFirst(start, [level](double s) { return s < level; });
    }

    // The extremes, and the sums when asked for (0 otherwise). An empty
    // record has no extremes: NO_SAMPLES, both indexes 0.
    ViStatus ScanRecord(MvMeasRecordScan& scan, bool sums) const;
    // The same pass also finds the periods, as FindPeriods does.
    ViStatus ScanRecord(MvMeasRecordScan& scan, bool sums, const MvMeasPeriodRequest& request,
                        MvMeasPeriods& periods, ViStatus& periodsStatus) const;
    // Extremes of the samples in [first, end), which must not be empty;
    // not a number only when none of them is one.
    MvMeasExtremes FindExtremes(int32_t first, int32_t end) const;
    // The sums over the periods only when asked for; 0 otherwise.
    ViStatus FindPeriods(const MvMeasPeriodRequest& request, MvMeasPeriods& periods) const;

    // Crossing of the level between samples index - 1 and index (index >= 1).
    double CrossingBefore(int32_t index, double level) const;
    // Crossing of the level between samples index and index + 1.
    double CrossingAfter(int32_t index, double level) const;
    // Count() when the level is not crossed after start.
    double FindCrossingForward(double level, int32_t start) const;
    // -1 when the level is not crossed before start.
    double FindCrossingBackward(double level, int32_t start) const;
    ViStatus FindFirstCrossing(double level, double hysteresis, double& position) const;
    // A forward position cut to a sample index; Count() for no crossing or a
    // position that is not a number.
    int32_t TruncatePosition(double position) const;

private:
    template <bool Summing, bool SummingPeriods>
    ViStatus ScanRecordAndPeriods(MvMeasRecordScan& scan, const MvMeasPeriodRequest& request,
                                  MvMeasPeriods& periods, ViStatus& periodsStatus) const;
    template <bool Summing>
    ViStatus FindPeriods(const MvMeasPeriodRequest& request, MvMeasPeriods& periods) const;

    const double* m_samples;
    int32_t m_count;
    double m_interval;
    double m_firstTime;
};
