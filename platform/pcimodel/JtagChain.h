#pragma once

#include "JtagTap.h"

#include <vector>

namespace pcimodel {

// Devices wired in series on one set of JTAG lines: TDI enters the first,
// each device's TDO feeds the next, the last one's drives TDO. The lines are
// driven as a register bit-bangs them: a rising TCK clocks every device at
// once, each sampling the TDO its neighbour showed before the edge.
class JtagChain
{
public:
    JtagChain() : taps(1) {}

    void Drive(bool tck, bool tms, bool tdi);
    bool Tdo() const { return taps.empty() ? true : taps.back().Tdo(); }
    uint64_t Clocks() const { return m_clocks; }

    std::vector<JtagTap> taps;

private:
    bool m_tck = false;
    uint64_t m_clocks = 0;
};

} // namespace pcimodel
