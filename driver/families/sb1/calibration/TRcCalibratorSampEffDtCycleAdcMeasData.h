#pragma once

#include <array>
#include <cstdint>

// The working data of one duty-cycle sampling-efficiency run: the mean, the
// deviation and the reference deviation by position in the trace, and the
// deviation from the reference ADC by position on the board.
class TRcCalibratorSampEffDtCycleAdcMeasData
{
public:
    static constexpr int32_t NbrAdcs = 8;

    double* GetMeanP() { return mean.data(); }
    double* GetSdevP() { return sdev.data(); }
    double* GetSdevRefP() { return sdevRef.data(); }
    double* GetGainDeviationP() { return gainDeviation.data(); }

private:
    std::array<double, NbrAdcs> mean{};
    std::array<double, NbrAdcs> sdev{};
    std::array<double, NbrAdcs> sdevRef{};
    std::array<double, NbrAdcs> gainDeviation{};
};
