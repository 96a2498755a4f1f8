#include "MvMeasContext.h"

#include "MvMeasStd.h"

MvMeasContext::MvMeasContext(const MvMeasWaveform& waveform) : m_waveform(waveform) {}

ViStatus MvMeasContext::EnsureMinMax()
{
    EnsureRecordScan(false);
    return m_minMaxStatus;
}

void MvMeasContext::EnsureSums()
{
    EnsureRecordScan(true);
}

void MvMeasContext::EnsureRecordScan(bool sums)
{
    const bool withSums = sums || m_sumsExpected;
    if (m_minMaxStatus != MvMeasStatusTable::NotComputed && (m_sumsFound || !withSums)) {
        return;
    }
    m_sumsFound = withSums;
    if (!m_periodsRequested || m_periodsStatus != MvMeasStatusTable::NotComputed) {
        m_minMaxStatus = m_waveform.ScanRecord(m_scan, withSums);
        return;
    }
    m_minMaxStatus = m_waveform.ScanRecord(m_scan, withSums, m_periodRequest, m_periods, m_periodsStatus);
}

void MvMeasContext::ExpectSums()
{
    m_sumsExpected = true;
}

void MvMeasContext::ExpectPeriods(double level, double hysteresis, bool sums)
{
    m_periodsRequested = true;
    m_periodRequest = MvMeasPeriodRequest{level, hysteresis, sums};
}

ViStatus MvMeasContext::EnsurePeriods(double level, double hysteresis)
{
    if (!m_periodsRequested) {
        ExpectPeriods(level, hysteresis, false);
    }
    if (m_periodsStatus == MvMeasStatusTable::NotComputed) {
        m_periodsStatus = m_waveform.FindPeriods(m_periodRequest, m_periods);
    }
    return m_periodsStatus;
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
