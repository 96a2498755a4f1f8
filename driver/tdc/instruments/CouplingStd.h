#pragma once

#include "CouplingA.h"

namespace DTm {

// The coupling of N stop inputs onto T timing channels, c = T / N of them a
// input, counted down from the last: input a owns the timing channels from
// T - c × (a - 1) down. A module with no inputs, or fewer timing channels
// than inputs (c = 0), couples nothing: every number maps to 0.
class CouplingStd : public CouplingA
{
public:
    CouplingStd(int32_t inputs, int32_t timings);

    int32_t InputToTimingNumber(int32_t input) const override;
    int32_t TimingToInputNumber(int32_t timing) const override;

private:
    int32_t m_inputs;
    int32_t m_timings;
    int32_t m_perInput;
};

} // namespace DTm
