#pragma once

// The joint calibrator of a channel's offset and of the gains and relative
// offsets of its interleaved converters, one per entry of the ADC
// calibration map.
class TRcCalibratorOffsetRelAndGain
{
};
