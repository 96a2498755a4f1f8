#pragma once

#include "TRcCalibratorMeasuresChar.h"

#include <cstdint>
#include <functional>
#include <map>

// The calibration service of a board whose interleaved converters sample
// with a skew: the stream of converter j of n sits at j / n of the period
// plus its skew, which follows the converter's delay code linearly. The
// delay reads answer from that closed form, the phase-delay read as
// fractions of the period, the sine-fit read as seconds from the nominal
// place, and count which read ran.
class TestDelayMeasures : public TRcCalibratorMeasuresChar
{
public:
    using TRcCalibratorMeasuresChar::TRcCalibratorMeasuresChar;

    TRcCalStatus ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                     const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays, const TRcCalFlags& flags,
                                            int32_t acqNbr, UTlLogFile* log) override;

    // Picoseconds from the nominal place of converter adc.
    double SkewPs(int32_t adc) const;

    // The delay code a converter runs with now.
    std::function<int32_t(int32_t adc)> code;
    // Per converter on the board, its skew at the reference code.
    std::map<int32_t, double> skewPs;
    double psPerCode = 0.0;
    int32_t referenceCode = 0;
    TRcCalStatus sineFitVerdict{TRcCalStatus::CalSucceed};
    int32_t phaseReads = 0;
    int32_t sineFitReads = 0;
};
