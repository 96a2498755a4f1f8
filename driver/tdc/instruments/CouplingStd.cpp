#include "CouplingStd.h"

namespace DTm {

CouplingStd::CouplingStd(int32_t inputs, int32_t timings)
    : m_inputs(inputs), m_timings(timings), m_perInput(inputs != 0 ? timings / inputs : 0)
{}

int32_t CouplingStd::InputToTimingNumber(int32_t input) const
{
    if (input == 0 || input * m_perInput == 0) {
        return 0;
    }
    return m_timings - m_perInput * (input - 1);
}

int32_t CouplingStd::TimingToInputNumber(int32_t timing) const
{
    if (timing == 0 || m_perInput == 0 || (timing + 1) / m_perInput == 0) {
        return 0;
    }
    return m_inputs - (timing - 1) / m_perInput;
}

} // namespace DTm
