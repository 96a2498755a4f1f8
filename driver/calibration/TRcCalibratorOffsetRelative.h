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

// The calibrator of the offset of a slave converter against its master: the
// relative-offset DAC code that brings the slave's mean onto the master's,
// one code per ADC sample rate. The calibration descriptions choose its
// constant set by index; the set is passed to each calibration.
class TRcCalibratorOffsetRelative : public TRcCalibratorRateTable
{
public:
    // The index of a constant set; past the last set, the last one.
    using CalConstants = int32_t;

    struct CalConstantsValue
    {
        // The change of the slave's mean (LSB) over the whole DAC range; its
        // sign gives the DAC's direction.
        double dacRangeLsb;
        int32_t dacCodes;
        double tolerance;
        double failFactor;
        // The master's DAC takes part in the joint calibration.
        int32_t calibrateMaster;
        const char* name;
    };

    static constexpr int32_t NbrConstantSets = 12;
    static const CalConstantsValue allOffsetRelativeConstants[NbrConstantSets];
    // The code of an uncalibrated rate: mid-range.
    static constexpr int32_t DefaultCode = 128;

    TRcCalibratorOffsetRelative();

    static const CalConstantsValue& GetCalConstantsValue(const CalConstants& constants);

    // Empties the table and forgets the measured DAC range.
    void Clear() override;

    // Brings the mean of the slave at position `adc` of the channel's
    // configuration onto the master's at position `master`, at the board's
    // ADC rate; measures the DAC's range first while it is unknown. Nothing
    // once the status is interrupted.
    TRcCalStatus& Calibrate(UTlTimer* timer, TRcCalibratorMeasuresA& measures, int32_t master, int32_t adc,
                            const TRcChanDesc& chanDesc, UTlLogFile& log, const TRcCalFlags& flags,
                            double temperature, int32_t stepIndex, const CalConstants& constants,
                            TRcCalStatus& status);
    // The change of master minus slave between the DAC's two ends, three
    // times; a measure an interruption cut short leaves the range unmeasured.
    void MeasureSigmaAndDacRange(const TRcCalFlags& flags, int32_t master, int32_t adc,
                                 const TRcChanDesc& chanDesc, TRcCalibratorMeasuresA& measures,
                                 double adcRate, const CalConstants& constants, TRcCalStatus& status);

    // Moves the code at the rate against the deviation (LSB), by at least
    // one code, within the DAC's codes.
    void CorrectOffset(double rangeLsb, double dacCodes, double deviation, double adcRate);
    int32_t GetDeltaOffset(double adcRate) const;
    // A code moved down by a correction of at least one code (never 0
    // unless the correction is), kept within 0 .. dacCodes - 1; an empty
    // range yields its lower bound.
    static int32_t StepDownWithinDac(int32_t code, double correction, double dacCodes);
    void SetDeltaOffset(double adcRate, int32_t code);

    // Only the full scales of 0.5 V and 1 V.
    bool CalibrateMe(const MvFixedFS& fullScale, const MvCalStyle& style) const;
    bool CalibrateMe(double adcRate, const MvFixedFS& fullScale, const MvCalStyle& style, bool fast,
                     bool keep) const;

    // The mean and spread of three range measures; a mean below 1 LSB takes
    // a range of 10 LSB.
    void SetDacRangeMeasures(const double* ranges, int32_t count);
    // The same reduction for any DAC's range measures: the sum is divided by
    // `divisor` whatever the count of measures taken.
    static void ReduceDacRangeMeasures(const double* ranges, int32_t count, int32_t divisor, double& sigma,
                                       double& range);
    double GetDacRange() const { return dacRange; }
    double GetSigma() const { return sigma; }
    int32_t GetIntChan() const { return intChan; }
    void SetIntChan(int32_t channel) { intChan = channel; }

private:
    int32_t intChan = -1;
    double dacRange = -1.0;
    double sigma = -1.0;
};
