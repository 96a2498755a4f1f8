#pragma once

#include <cstdint>

// How a scope's fetched volts become the samples of a channel's waveform
// array, and how its start time becomes a segment's horizontal position.
// Rounding is half up at a decimal position: floor(x + 0.5) taken exactly,
// so ties go toward +infinity (-1.5 gives -1) and no sum is rounded first.
class IS_IviScopeConversion
{
public:
    // floor(value × 10^digits + 0.5) / 10^digits, the tie test exact for
    // the scaled value.
    static double RoundHalfUp(double value, int32_t digits);
    // The code of one volt value: v = (volts − offset) × gain, rounded half
    // up at 10^d with d = min(0, significant − L), L the count of v's
    // integer digits, clamped to the code range. NaN (a point the scope did
    // not sample, or 0 × an infinite gain) gives the lowest code.
    static int8_t Code8(double volts, double offset, double gain);
    static int16_t Code16(double volts, double offset, double gain);
    // Converts count values into samples of sampleSize bytes (1, 2 or 8; 8
    // copies the doubles unchanged) at destination.
    static void Convert(const double* volts, int32_t count, double offset, double gain, int32_t sampleSize,
                        void* destination);
    // initialX − triggerDelay rounded half up to 12 significant digits and
    // at most 15 decimals; exactly 0 when both are equal.
    static double HorizontalPosition(double initialX, double triggerDelay);
};
