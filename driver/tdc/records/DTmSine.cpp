#include "DTmSine.h"

#include <algorithm>

DTmSine DTmSine::FromBytes(const uint8_t* bytes)
{
    DTmSine sine{};
    sine.coarse = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                  static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    std::copy_n(bytes + 4, NbrSamples, sine.samples.begin());
    return sine;
}

void DTmSine::ToBytes(uint8_t* bytes) const
{
    for (int32_t k = 0; k < 4; ++k) {
        bytes[k] = static_cast<uint8_t>(coarse >> (8 * k));
    }
    std::copy(samples.begin(), samples.end(), bytes + 4);
}
