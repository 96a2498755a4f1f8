#pragma once

#include <cstdint>

#include "MvMeasBaseTopEstimator.h"
#include "MvMeasStatusTable.h"
#include "MvMeasWaveform.h"

// The intermediate results of one call on one waveform. Each group is
// computed the first time a measurement needs it and then reused with its
// status, so a call of many measurements scans the samples only a few times:
// the extremes come from one pass, which also finds the sums and the periods
// when the call has said ahead that it needs them, and the base and top
// levels take two more. The period group keeps the level and hysteresis of
// the first measurement that asked for it.
class MvMeasContext
{
public:
    explicit MvMeasContext(const MvMeasWaveform& waveform);

    const MvMeasWaveform& Waveform() const { return m_waveform; }

    ViStatus EnsureMinMax();
    int32_t MinIndex() const { return m_scan.minIndex; }
    int32_t MaxIndex() const { return m_scan.maxIndex; }
    double Minimum() const { return m_waveform.Sample(m_scan.minIndex); }
    double Maximum() const { return m_waveform.Sample(m_scan.maxIndex); }

    // Always succeeds; the sums of an empty record are 0.
    void EnsureSums();
    const MvMeasSums& Sums() const { return m_scan.sums; }

    // Say ahead what the call will need besides the extremes, so that the
    // pass that finds the extremes finds it on its way: the sums, or the
    // periods at the level and hysteresis of the call's first period
    // measurement, with or without the sums over the periods (only then are
    // those found).
    void ExpectSums();
    void ExpectPeriods(double level, double hysteresis, bool sums);
    ViStatus EnsurePeriods(double level, double hysteresis);
    const MvMeasPeriods& Periods() const { return m_periods; }

    // Runs EnsureMinMax first and returns its failure.
    ViStatus EnsureBaseTop();
    const MvMeasBaseTop& BaseTop() const { return m_baseTop; }
    // Pulse measurements go on with the fallback levels: only a failure other
    // than the fallback stops them.
    ViStatus EnsurePulseBaseTop();

private:
    // The extremes come from one pass with the expected sums and periods
    // that are not found yet; sums asked for without being expected take the
    // pass again.
    void EnsureRecordScan(bool sums);

    const MvMeasWaveform& m_waveform;
    ViStatus m_minMaxStatus = MvMeasStatusTable::NotComputed;
    bool m_sumsExpected = false;
    bool m_sumsFound = false;
    MvMeasRecordScan m_scan;
    // Set ahead, or by the first request.
    bool m_periodsRequested = false;
    MvMeasPeriodRequest m_periodRequest;
    ViStatus m_periodsStatus = MvMeasStatusTable::NotComputed;
    MvMeasPeriods m_periods;
    ViStatus m_baseTopStatus = MvMeasStatusTable::NotComputed;
    MvMeasBaseTop m_baseTop;
};
