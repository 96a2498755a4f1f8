#include "TRcTOR866LookUpTable.h"

#include <algorithm>

namespace {

constexpr int32_t Tor866SampleBits = 16;
constexpr int32_t Tor866UnmaskedEntry = 511;
constexpr uint32_t Tor866ByteMask = 0xFF00;

} // namespace

TRcTOR866LookUpTable::TRcTOR866LookUpTable(int32_t id, int32_t nbrBits, bool byteOnly) : m_id(id)
{
    const int32_t shift = Tor866SampleBits - std::clamp(nbrBits, 1, Tor866SampleBits);
    for (int32_t i = 0; i < NbrEntries; ++i) {
        const uint32_t value = static_cast<uint32_t>(i) << shift;
        m_values[i] = byteOnly && i != Tor866UnmaskedEntry ? value & Tor866ByteMask : value;
    }
}
