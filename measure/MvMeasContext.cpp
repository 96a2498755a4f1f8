#include "MvMeasContext.h"

#include "MvMeasStd.h"

MvMeasContext::MvMeasContext(const MvMeasWaveform& waveform) : m_waveform(waveform) {}

ViStatus MvMeasContext::EnsureMinMax()
{
    if (m_minMaxStatus == MvMeasStatusTable::NotComputed) {
        m_minMaxStatus = m_waveform.FindMinMax(m_minIndex, m_maxIndex);
    }
    return m_minMaxStatus;
}

ViStatus MvMeasContext::EnsureSums()
{
    if (m_sumsStatus == MvMeasStatusTable::NotComputed) {
        m_sums = m_waveform.SumSamples();
        m_sumsStatus = MVMEAS_SUCCESS;
    }
    return m_sumsStatus;
}

ViStatus MvMeasContext::EnsurePeriods(double level, double hysteresis)
{
    if (m_periodsStatus == MvMeasStatusTable::NotComputed) {
        m_periodsStatus = m_waveform.FindPeriods(level, hysteresis, m_periods);
    }
    return m_periodsStatus;
}

ViStatus MvMeasContext::EnsurePeriodSums()
{
    if (m_periodSumsStatus == MvMeasStatusTable::NotComputed) {
        m_periodSums = m_waveform.SumRange(m_periods.firstCrossing, m_periods.lastCrossing);
        m_periodSumsStatus = MVMEAS_SUCCESS;
    }
    return m_periodSumsStatus;
}

ViStatus MvMeasContext::EnsureBaseTop()
{
    const ViStatus minMaxStatus = EnsureMinMax();
    if (minMaxStatus != MVMEAS_SUCCESS) {
        return minMaxStatus;
    }
    if (m_baseTopStatus == MvMeasStatusTable::NotComputed) {
        MvMeasBaseTopEstimator estimator(m_waveform, Minimum(), Maximum());
        m_baseTopStatus = estimator.Estimate(m_baseTop);
    }
    return m_baseTopStatus;
}

ViStatus MvMeasContext::EnsurePulseBaseTop()
{
    const ViStatus status = EnsureBaseTop();
    return status == MVMEAS_ERR_BASE_TOP_FALLBACK ? MVMEAS_SUCCESS : status;
}
