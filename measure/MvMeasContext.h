#pragma once

#include <cstdint>

#include "MvMeasBaseTopEstimator.h"
#include "MvMeasStatusTable.h"
#include "MvMeasWaveform.h"

// The intermediate results of one call on one waveform. Each group is
// computed the first time a measurement needs it and then reused with its
// status, so a call of many measurements scans the samples only a few times:
// the extremes and the sums come from one pass, which also finds the periods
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

    // Says ahead which level and hysteresis the first period measurement of
    // the call will ask for, and whether the call needs the sums over the
    // periods, so the pass that finds the extremes finds the periods on its
    // way. Only then are the sums found.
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
    // The extremes and the sums come from one pass, whichever is asked for
    // first, and so do the expected periods when they are not found yet.
    void EnsureRecordScan();

    const MvMeasWaveform& m_waveform;
    ViStatus m_minMaxStatus = MvMeasStatusTable::NotComputed;
    MvMeasRecordScan m_scan;
    // Set ahead, or by the first request.
    bool m_periodsRequested = false;
    MvMeasPeriodRequest m_periodRequest;
    ViStatus m_periodsStatus = MvMeasStatusTable::NotComputed;
    MvMeasPeriods m_periods;
    ViStatus m_baseTopStatus = MvMeasStatusTable::NotComputed;
    MvMeasBaseTop m_baseTop;
};
