#pragma once

#include <array>
#include <cstdint>

// The settings of one time-to-digital acquisition, passed from the setups to
// the board's controls and to the readout: a plain value copied whole.
class DTmParametersTDC
{
public:
    static constexpr int32_t NbrTimings = 13;

    struct Timing
    {
        int32_t edge;      // 0 positive edge, 1 negative edge
        int32_t threshold; // 12-bit threshold converter code
    };

    // Uninitialised, as a plain record; start from Default or MakeDefault.
    DTmParametersTDC() = default;

    // Every field 0 but the internal clock reference.
    static DTmParametersTDC MakeDefault();
    static const DTmParametersTDC Default;

    std::array<Timing, NbrTimings> timings;
    std::array<int32_t, NbrTimings> corrections;
    int64_t timeoutTicks; // ticks of 30 ns
    int32_t timeoutMode;
    int32_t clockReference;
    int32_t timingEnable;
    int32_t testTrigger;
    int32_t acqMode;
    int32_t startCountFlag;
    int32_t switchEnable;
    int32_t countEvent;
    int32_t sizeMemory;
    int32_t aux1Signal;
    int32_t aux1Config;
    int32_t aux1Debug;
    int32_t aux2Signal;
    int32_t aux2Config;
    int32_t aux2Debug;
    int32_t vetoMode;
    int32_t vetoThreshold;
};
