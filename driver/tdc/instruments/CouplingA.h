#pragma once

#include <cstdint>

namespace DTm {

// How the inputs of a time-to-digital module map onto its timing channels:
// input 0 and timing channel 0 are the common (start) channel; one input
// may own several timing channels.
class CouplingA
{
public:
    virtual ~CouplingA() = default;

    virtual int32_t InputToTimingNumber(int32_t input) const = 0;
    virtual int32_t TimingToInputNumber(int32_t timing) const = 0;
};

} // namespace DTm
