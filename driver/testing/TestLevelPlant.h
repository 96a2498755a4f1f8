#pragma once

#include "TRcCalibratorMeasuresChar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// A channel whose mean codes are linear in the DAC codes the calibrators
// hold: over all streams the mean is (offsetTarget - offset code) times
// offsetLsbPerCode; the master (position 0) reads masterMean, a slave
// masterMean + slaveShift + (relative code - 128) times relativeLsbPerCode.
// With gainCode set, the converter at gainPosition reads the channel's
// offset as a level: offset / full scale x adcFullScaleLsb x (1 + (gain code
// - gainTargetCode) x gainPerCode), and its spread is sdev with the same
// gain; with referenceAtLevel the reference converter (position 0) reads the
// level at the ideal gain. A slope of 0 is a dead DAC. After failAfterReads reads (when not
// negative) every read answers cancelled.
//
// Per stream (the joint run's reads), the converter a of a stream reads the
// offset of its channel as a level over adcFullScaleLsb with the gain of its
// code, (1 + (adcGainCode(a) - adcGainTarget[a]) x gainPerCode), plus the
// common mid level (offsetTarget - offset code) x offsetLsbPerCode and its
// own mid level adcMidShift[a] + (adcRelativeCode(a) - 128) x
// relativeLsbPerCode.
class TestLevelPlant : public TRcCalibratorMeasuresChar
{
public:
    using TRcCalibratorMeasuresChar::TRcCalibratorMeasuresChar;

    // Internal channel 0 at the rate on n interleaved converters 0 .. n - 1,
    // converter j on stream j.
    static void Interleave(TRcChanConf& conf, double adcRate, int32_t n);

    TRcCalStatus ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                  ADCAverageTraceType position, const char* name, const TRcCalFlags& flags,
                                  int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiAverage(const TRcChanConf& conf, double* means, const char* name,
                                       int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override;

    std::function<int32_t()> offsetCode = [] { return 0; };
    std::function<int32_t()> relativeCode = [] { return 128; };
    double offsetTarget = 0.0;
    double offsetLsbPerCode = 0.0;
    double masterMean = 0.0;
    double slaveShift = 0.0;
    double relativeLsbPerCode = 0.0;
    std::function<int32_t()> gainCode;
    int32_t gainPosition = 0;
    double gainTargetCode = 0.0;
    double gainPerCode = 0.0;
    bool referenceAtLevel = false;
    double adcFullScaleLsb = 256.0;
    double sdev = 0.25;
    std::function<int32_t(int32_t adc)> adcGainCode = [](int32_t) { return 128; };
    std::function<int32_t(int32_t adc)> adcRelativeCode = [](int32_t) { return 128; };
    std::array<double, 8> adcGainTarget{};
    std::array<double, 8> adcMidShift{};
    int32_t failAfterReads = -1;
    // The acquisition number of every read, in order.
    std::vector<int32_t> reads;
};
