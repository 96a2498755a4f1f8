#pragma once

#include <cstdint>

class TRcChanDesc;

// The joint calibrator of a channel's offset and of the gains and relative
// offsets of its interleaved converters, one per entry of the ADC
// calibration map. Until it calibrates, every converter answers the centre
// codes its DACs take uncalibrated.
class TRcCalibratorOffsetRelAndGain
{
public:
    static constexpr int32_t UncalibratedGain = 128;
    static constexpr int32_t UncalibratedRelativeOffset = 128;

    int32_t GetADCGain(int32_t adc, double adcRate) const;
    int32_t GetADCRelativeOffset(int32_t adc, double adcRate) const;
    // The correction of the channel's offset DAC code; none until it
    // calibrates.
    int32_t GetDeltaOffset(const TRcChanDesc& chanDesc, double adcRate) const;
};
