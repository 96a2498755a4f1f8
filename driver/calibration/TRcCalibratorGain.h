#pragma once

#include "MvCalStyle.h"
#include "MvChannelCodes.h"
#include "TRcCalibratorRateTable.h"

#include <cstdint>
#include <string>

class TRcCalFlags;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class UTlLogFile;
class UTlTimer;

// The calibrator of the gain of a converter: the gain DAC code that matches
// the converter's swing to its reference (an ideal swing for a channel's
// master converter, the master's response for a slave), one code per ADC
// sample rate. The calibration descriptions choose its constant set by
// index.
class TRcCalibratorGain : public TRcCalibratorRateTable
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        int32_t dacCodes;
        // The effect of the whole DAC range; negative for a DAC that acts
        // the other way.
        double dacRange;
        double tolerance;
    };

    static constexpr int32_t NbrConstantSets = 41;
    static const CalConstantsValue allGainConstants[NbrConstantSets];

    TRcCalibratorGain(UTlTimer* timer, const CalConstants& constants);
    // The last constant set, not configured, without a timer.
    TRcCalibratorGain();

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Empties the table and forgets both measured DAC ranges.
    void Clear() override;

    // Matches the swing of the converter at position `adc` of the channel's
    // configuration to its reference: for the master (position `master`)
    // adcFullScaleLsb codes between +-0.375 of the full scale, for a slave
    // the master's. Measures the DAC's range first while it is unknown.
    // Nothing once the status is interrupted.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA& measures, int32_t master, int32_t adc,
                            const TRcChanDesc& chanDesc, double adcRate, double temperature,
                            double adcFullScaleLsb, UTlLogFile& log, const TRcCalFlags& flags,
                            int32_t stepIndex, TRcCalStatus& status);
    // The change of the swing over the whole DAC, three times, on an
    // alternating signal (standard deviations) or on one level (means); a
    // measure an interruption cut short leaves the range unmeasured.
    void MeasureSigmaAndDacRange_Alternative(const TRcCalFlags& flags, const TRcChanDesc& chanDesc,
                                             TRcCalibratorMeasuresA& measures, double adcRate,
                                             int32_t position, TRcCalStatus& status);
    void MeasureSigmaAndDacRange_Continous(const TRcCalFlags& flags, const TRcChanDesc& chanDesc,
                                           TRcCalibratorMeasuresA& measures, double adcRate, int32_t position,
                                           TRcCalStatus& status);

    // Whether a slave converter is calibrated on the swing of an
    // alternating signal rather than on two levels.
    bool DoACSlaveCal(const MvCalStyle& style, bool isMaster, double fullScaleVolts, double adcRate) const;
    // Moves the code at the rate down by the error (LSB) scaled by the
    // set's codes over the divisor, by at least one code, within the DAC.
    void CorrectGain(int32_t adc, double adcRate, double error, double divisor,
                     const CalConstantsValue& values);
    int32_t GetGain(int32_t adc, double adcRate) const;
    void SetGain(int32_t adc, double adcRate, int32_t code);
    std::string GetCalInfoString(const char* name, double tolerance, const CalConstantsValue& values) const;

    // The full scales of 0.5 V and 1 V, any full scale in style 1.
    bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;
    bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool fast,
                     bool keep) const;

    const CalConstants& GetCalConstants() const { return calConstants; }
    void SetCalConstants(const CalConstants& constants) { calConstants = constants; }
    bool IsConfigured() const { return configured; }
    int32_t GetAdc() const { return adc; }
    void SetAdc(int32_t number) { adc = number; }
    double GetFullScale() const { return fullScale; }
    double GetFirstSampleRate() const { return firstSampleRate; }
    double GetDcRange() const { return dcRange; }
    double GetDcRangeSigma() const { return dcRangeSigma; }
    void SetDcRange(double range) { dcRange = range; }
    double GetAcRange() const { return acRange; }
    double GetAcRangeSigma() const { return acRangeSigma; }
    double GetLastDeviation() const { return lastDeviation; }
    UTlTimer* GetTimer() const { return timer; }

private:
    bool configured;
    CalConstants calConstants;
    int32_t adc = -1;
    double fullScale = 0.0;
    double firstSampleRate = 0.0;
    double lastDeviation = 0.0;
    double dcRange = -1.0;
    double dcRangeSigma = -1.0;
    double acRange = -1.0;
    double acRangeSigma = -1.0;
    UTlTimer* timer;
};
