#include "TRcCalibratorSampEffDtCycleAdcMeas.h"

#include "TRcCalibratorSampEffDtCycleAdcMeasData.h"
#include "TRcCalibratorSampEffValue.h"

namespace {

constexpr double dtCycleNoReference = 1e-15;

} // namespace

TRcCalibratorSampEffDtCycleAdcMeas::TRcCalibratorSampEffDtCycleAdcMeas(
    TRcCalibratorSampEffValue& value, TRcCalibratorSampEffDtCycleAdcMeasData& data, int32_t tracePosition,
    int32_t boardPosition)
    : m_value(value), m_sdev(data.GetSdevP() + tracePosition), m_sdevRef(data.GetSdevRefP() + tracePosition),
      m_gainDeviation(data.GetGainDeviationP() + boardPosition)
{
    *m_gainDeviation = 0.0;
}

void TRcCalibratorSampEffDtCycleAdcMeas::ComputeSigma()
{
    m_sigma = *m_sdevRef < dtCycleNoReference ? 1.0 : *m_sdev / *m_sdevRef;
}

void TRcCalibratorSampEffDtCycleAdcMeas::ComputeMaxDac()
{
    if (m_maxDacReached)
        return;
    if (m_lastSigma + DegressionTolerance > m_sigma) {
        m_lastSigma = m_sigma;
        m_maxDac = m_value.corr;
        m_points.Add(m_value.corr, m_sigma);
    } else {
        m_maxDacReached = true;
    }
}

int32_t TRcCalibratorSampEffDtCycleAdcMeas::GetMaxDac() const
{
    return m_maxDacReached ? m_maxDac : DacCodes - 1;
}
