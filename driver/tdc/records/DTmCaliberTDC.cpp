#include "DTmCaliberTDC.h"

#include <algorithm>
#include <cstdlib>

DTmCaliberTDC::DTmCaliberTDC(int32_t gain, int32_t offset)
{
    pairs.fill({gain, offset});
}

int32_t DTmCaliberTDC::GetDistance(const DTmCaliberTDC& a, const DTmCaliberTDC& b)
{
    int32_t distance = 0;
    for (int32_t t = 0; t < NbrTimings; ++t) {
        distance +=
            std::abs(a.pairs[t].gain - b.pairs[t].gain) + std::abs(a.pairs[t].offset - b.pairs[t].offset);
    }
    return distance;
}

int32_t DTmCaliberTDC::GetMaxDiffGain(const DTmCaliberTDC& a, const DTmCaliberTDC& b)
{
    int32_t largest = 0;
    for (int32_t t = 0; t < NbrTimings; ++t) {
        largest = std::max(largest, std::abs(a.pairs[t].gain - b.pairs[t].gain));
    }
    return largest;
}

int32_t DTmCaliberTDC::GetMaxDiffOffset(const DTmCaliberTDC& a, const DTmCaliberTDC& b)
{
    int32_t largest = 0;
    for (int32_t t = 0; t < NbrTimings; ++t) {
        largest = std::max(largest, std::abs(a.pairs[t].offset - b.pairs[t].offset));
    }
    return largest;
}

bool DTmCaliberTDC::operator==(const DTmCaliberTDC& other) const
{
    return GetDistance(*this, other) == 0;
}
