#pragma once

#include <array>
#include <cstdint>

// The ramp gain and offset converter codes of the 13 timing channels.
class DTmCaliberTDC
{
public:
    static constexpr int32_t NbrTimings = 13;
    static constexpr int32_t DacMin = 0;
    static constexpr int32_t DacMax = 4095;
    static constexpr int32_t DefaultCode = 0x9FF;

    struct Pair
    {
        int32_t gain;
        int32_t offset;
    };

    DTmCaliberTDC() : DTmCaliberTDC(DefaultCode, DefaultCode) {}
    DTmCaliberTDC(int32_t gain, int32_t offset);

    // Sum over the pairs of the absolute gain and offset differences.
    static int32_t GetDistance(const DTmCaliberTDC& a, const DTmCaliberTDC& b);
    static int32_t GetMaxDiffGain(const DTmCaliberTDC& a, const DTmCaliberTDC& b);
    static int32_t GetMaxDiffOffset(const DTmCaliberTDC& a, const DTmCaliberTDC& b);

    bool operator==(const DTmCaliberTDC& other) const;

    std::array<Pair, NbrTimings> pairs;
};
