#pragma once

#include "UTlInterpolator.h"

#include <cstdint>

class TRcCalibratorSampEffDtCycleAdcMeasData;
class TRcCalibratorSampEffValue;

// One ADC of a duty-cycle sampling-efficiency run: its value, its entries
// in the run's data, and the highest DAC code up to which its deviation
// still falls (or stays) as the code rises.
class TRcCalibratorSampEffDtCycleAdcMeas
{
public:
    static constexpr int32_t DacCodes = 256;
    // Deviation ratio per DAC code, as the correction divides it.
    static constexpr double GainDivisor = 0.06;
    // How far the deviation may rise from one point to the next and still
    // count as falling.
    static constexpr double DegressionTolerance = 0.0005;

    // The trace and board positions must lie within the data's ADCs.
    TRcCalibratorSampEffDtCycleAdcMeas(TRcCalibratorSampEffValue& value,
                                       TRcCalibratorSampEffDtCycleAdcMeasData& data, int32_t tracePosition,
                                       int32_t boardPosition);

    // The deviation over the reference run's at the trace position; 1 when
    // the reference showed none.
    void ComputeSigma();
    // Takes the point of the current code while the deviation falls.
    void ComputeMaxDac();
    // The code at which the deviation stopped falling; the last code when
    // it never did.
    int32_t GetMaxDac() const;
    // The deviation that the points fitted by a line give at code 0.
    double GetSigmaAtDac0() const { return m_points.GetY_LinearFit(0.0); }

    TRcCalibratorSampEffValue& GetValue() const { return m_value; }
    double GetSigma() const { return m_sigma; }
    double& GainDeviation() const { return *m_gainDeviation; }
    bool isReference = false;

private:
    UTlInterpolator m_points{0.0};
    TRcCalibratorSampEffValue& m_value;
    int32_t m_maxDac = 0;
    bool m_maxDacReached = false;
    double m_lastSigma = 1e10;
    double m_sigma = 0.0;
    const double* m_sdev;
    const double* m_sdevRef;
    double* m_gainDeviation;
};
