#pragma once

#include <cstdint>

#include "MvMeasBaseTopEstimator.h"
#include "MvMeasStatusTable.h"
#include "MvMeasWaveform.h"

// The intermediate results of one call on one waveform. Each group is
// computed the first time a measurement needs it and then reused with its
// status, so a call of many measurements scans the samples only a few times.
// The period group keeps the level and hysteresis of the first measurement
// that asked for it.
class MvMeasContext
{
public:
    explicit MvMeasContext(const MvMeasWaveform& waveform);

    const MvMeasWaveform& Waveform() const { return m_waveform; }

    ViStatus EnsureMinMax();
    int32_t MinIndex() const { return m_minIndex; }
    int32_t MaxIndex() const { return m_maxIndex; }
    double Minimum() const { return m_waveform.Sample(m_minIndex); }
    double Maximum() const { return m_waveform.Sample(m_maxIndex); }

    ViStatus EnsureSums();
    const MvMeasSums& Sums() const { return m_sums; }

    ViStatus EnsurePeriods(double level, double hysteresis);
    const MvMeasPeriods& Periods() const { return m_periods; }

    // Sums over the whole periods found by EnsurePeriods, which must have
    // succeeded first.
    ViStatus EnsurePeriodSums();
    const MvMeasSums& PeriodSums() const { return m_periodSums; }

    // Runs EnsureMinMax first and returns its failure.
    ViStatus EnsureBaseTop();
    const MvMeasBaseTop& BaseTop() const { return m_baseTop; }
    // Pulse measurements go on with the fallback levels: only a failure other
    // than the fallback stops them.
    ViStatus EnsurePulseBaseTop();

private:
    const MvMeasWaveform& m_waveform;
    ViStatus m_minMaxStatus = MvMeasStatusTable::NotComputed;
    int32_t m_minIndex = 0;
    int32_t m_maxIndex = 0;
    ViStatus m_sumsStatus = MvMeasStatusTable::NotComputed;
    MvMeasSums m_sums;
    ViStatus m_periodsStatus = MvMeasStatusTable::NotComputed;
    MvMeasPeriods m_periods;
    ViStatus m_periodSumsStatus = MvMeasStatusTable::NotComputed;
    MvMeasSums m_periodSums;
    ViStatus m_baseTopStatus = MvMeasStatusTable::NotComputed;
    MvMeasBaseTop m_baseTop;
};
