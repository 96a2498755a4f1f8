#pragma once

#include <algorithm>
#include <cstdint>

// One channel's LVDS timing searches: the MHD and MSD settings found at
// sample delay 0, then at the sample delay computed from them.
struct GEnDac973xTestSampleDelay
{
    uint8_t mhd0 = 0;
    uint8_t msd0 = 0;
    uint8_t mhd1 = 0;
    uint8_t msd1 = 0;

    // The four search results, each clipped to 0-255.
    static constexpr GEnDac973xTestSampleDelay FromSearches(int32_t mhd0, int32_t msd0, int32_t mhd1,
                                                            int32_t msd1)
    {
        return {Clip(mhd0), Clip(msd0), Clip(mhd1), Clip(msd1)};
    }
    // Half the distance of the first MHD and MSD settings, truncated toward
    // zero.
    static constexpr int32_t SampleDelay(int32_t mhd0, int32_t msd0) { return (mhd0 - msd0) / 2; }

    bool operator==(const GEnDac973xTestSampleDelay&) const = default;

private:
    static constexpr uint8_t Clip(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }
};
