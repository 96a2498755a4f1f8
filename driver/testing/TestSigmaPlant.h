#pragma once

#include "MvPath.h"
#include "TRcCalibratorMeasuresChar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// A channel whose interleaved ADCs' deviations over the reference are linear
// in the sampling-efficiency codes the calibrators hold: per ADC on the
// board, falling by `slope` per code from its deviation at code 0 up to its
// knee, rising by `rise` per code past it. No signal (0 at code 0) stays
// none. The reference read (acquisition number -1) answers referenceSdev.
// From read cancelAt on, every read answers cancelled.
class TestSigmaPlant : public TRcCalibratorMeasuresChar
{
public:
    struct Adc
    {
        double atCode0 = 1.0;
        int32_t knee = 1000;
    };

    using TRcCalibratorMeasuresChar::TRcCalibratorMeasuresChar;

    // The deviation of an ADC at a code.
    double Sigma(const Adc& adc, int32_t code) const;

    TRcCalStatus ReadTraceMultiSigma(const TRcChanConf& conf, double* means, double* sdevs, const char* name,
                                     int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override;

    // The code of a path and an ADC on the board.
    std::function<int32_t(MvPath path, int32_t adc)> code = [](MvPath, int32_t) { return 0; };
    std::map<int32_t, Adc> adcs;
    double slope = 0.06 / 256.0;
    double rise = 0.001;
    double referenceSdev = 1.0;
    std::vector<int32_t> acquisitions;
    int32_t reads = 0;
    int32_t cancelAt = 1000;
};
