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
struct TRcChanConf;

// The calibrator of the absolute offset of a channel: the offset DAC code
// that brings the channel's mean code to mid-scale, one code per ADC sample
// rate. The calibration descriptions choose its constant set by index.
class TRcCalibratorOffset : public TRcCalibratorRateTable
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    // A DAC field of -1 stands for the DAC the channel descriptor gives.
    struct CalConstantsValue
    {
        double dacFullScale;
        int32_t dacCodes;
        double tolerance;
        const char* name;
    };

    static constexpr int32_t NbrConstantSets = 14;
    static const CalConstantsValue allConstants[NbrConstantSets];

    TRcCalibratorOffset(UTlTimer* timer, const CalConstants& constants, int32_t adcCodes);
    // The last constant set, not configured, without ADC codes or a timer.
    TRcCalibratorOffset();

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    void Clear() override;
    // The verdict of an offset iteration, whose tolerance widens five times
    // from the tenth iteration on.
    void SetStatus(double deviation, double tolerance, int32_t iteration, int32_t dac, int32_t dacCodes);
    using TRcCalibratorRateTable::SetStatus;

    // Brings the mean of the configuration's channel to mid-scale at its ADC
    // rate by moving the offset DAC; nothing once the status is interrupted.
    TRcCalStatus& Calibrate(TRcCalibratorMeasuresA& measures, const TRcChanConf& conf, UTlLogFile& log,
                            const TRcCalFlags& flags, double temperature, int32_t stepIndex,
                            TRcCalStatus& status);

    // Moves the stored code by the mean (LSB from mid-scale) with the
    // constant set's DAC, unclamped: the verdict's DAC window reports codes
    // near the ends.
    void CorrectOffset(TRcCalibratorMeasuresA* measures, const TRcChanDesc& chanDesc, double mean,
                       double adcRate);
    // The same with the DAC of the configuration's channel at its ADC rate.
    void CorrectOffset(TRcCalibratorMeasuresA* measures, const TRcChanConf& conf, double mean);

    int32_t GetDeltaOffset(double adcRate) const;
    // The code for a requested input offset, within the constant set's DAC.
    int32_t GetDeltaOffset(double offsetVolts, double adcRate) const;
    void SetDeltaOffset(double adcRate, int32_t code);

    // With calibration style 0 only the full scales of 0.5 V and 1 V.
    bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;
    bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool fast,
                     bool keep) const;

    // Volts per ADC LSB at the channel's calibration full scale, through its
    // attenuation; 0 without a service or a calibration setup.
    static double GetVoltsPerLsb(const TRcCalibratorMeasuresA* measures, const TRcChanDesc& chanDesc,
                                 int32_t adcCodes);

    const CalConstants& GetCalConstants() const { return calConstants; }
    bool IsConfigured() const { return configured; }
    int32_t GetAdcCodes() const { return adcCodes; }
    UTlTimer* GetTimer() const { return timer; }

private:
    // trunc(codes × volts of the mean / DAC full scale) added to the code.
    void MoveCode(double adcRate, double mean, double voltsPerLsb, int32_t dacCodes, double dacFullScale);

    CalConstants calConstants;
    bool configured;
    int32_t adcCodes;
    UTlTimer* timer;
};
