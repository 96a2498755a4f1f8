#include "JtagChain.h"

namespace pcimodel {

void JtagChain::Drive(bool tck, bool tms, bool tdi)
{
    const bool rising = tck && !m_tck;
    m_tck = tck;
    if (!rising) {
        return;
    }
    ++m_clocks;
    bool input = tdi;
    for (JtagTap& tap : taps) {
        const bool output = tap.Tdo();
        tap.Clock(tms, input);
        input = output;
    }
}

} // namespace pcimodel
