#include "AWgChannelCntrlA.h"

#include <algorithm>

AWgChannelCntrlA::~AWgChannelCntrlA() = default;

int32_t AWgChannelCntrlA::ClipDAC(int32_t value, int32_t span)
{
    return std::clamp(value, 0, std::max(span - 1, 0));
}
