#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "DDrChanSetupA.h"
#include "MvChannelCodes.h"

// The channels of the averagers' rounding-mode tests: full scales and
// offsets of no exact binary value, the data straight and inverted.
struct RcAveragerLevelCase
{
    MvFixedFS fullScale;
    double offset;
    int32_t inverted;
};
inline constexpr RcAveragerLevelCase RcAveragerLevelCases[] = {{13, 0.0, 0}, {13, 0.01, 1}, {17, -0.013, 0},
                                                               {20, 0.1, 1}, {22, 0.3, 0},  {15, -0.05, 1}};

// A threshold, a noise base and a peak height asked together.
struct RcAveragerLevelRequest
{
    double level;
    double noiseBase;
    double peak;
};

// Requests on codes across the scales of a channel of that many codes, and
// a unit of the last place beside each, the noise base on the code as far
// from the other end as the threshold's; the codes count from a step above
// the bottom with the data inverted.
inline std::vector<RcAveragerLevelRequest> RcAveragerLevelRequests(const RcAveragerLevelCase& c,
                                                                   int32_t codes)
{
    const double fullScale = DDrChanSetupA::ConvertFullScaleToVolts(c.fullScale);
    const double step = fullScale / codes;
    const double bottom = c.offset - fullScale / 2 + c.inverted * step;
    std::vector<RcAveragerLevelRequest> asked;
    for (const int32_t code :
         {0, 1, 2, codes / 4, codes / 2 - 2, codes / 2 - 1, codes / 2, codes / 2 + 1, codes - 2, codes - 1}) {
        const RcAveragerLevelRequest request{bottom + code * step, bottom + (codes - 1 - code) * step,
                                             (code + 1) * step};
        for (const double beside : {-HUGE_VAL, 0.0, HUGE_VAL}) {
            const auto near = [beside](double value) {
                return beside == 0.0 ? value : std::nextafter(value, beside);
            };
            asked.push_back({near(request.level), near(request.noiseBase), near(request.peak)});
        }
    }
    return asked;
}
