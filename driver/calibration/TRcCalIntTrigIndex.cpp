#include "TRcCalIntTrigIndex.h"

#include <tuple>

namespace {

constexpr MvFixedFS IntTrigClassHalfVolt = 20;
constexpr MvFixedFS IntTrigClassFiveVolts = 27;
constexpr MvFixedFS IntTrigClassFiftyVolts = 34;

// The 50 Ohm inputs have one class; the 1 MOhm inputs one per attenuator.
MvFixedFS IntTrigFullScaleClass(const MvCalImpIndex& impIndex, const MvFixedFS& fullScale)
{
    if (impIndex == 0 || fullScale <= IntTrigClassHalfVolt) {
        return IntTrigClassHalfVolt;
    }
    return fullScale <= IntTrigClassFiveVolts ? IntTrigClassFiveVolts : IntTrigClassFiftyVolts;
}

} // namespace

TRcCalIntTrigIndex::TRcCalIntTrigIndex(int32_t input, const MvCalImpIndex& impIndex,
                                       const MvFixedFS& fullScale, MvPath path, int32_t intChan,
                                       const MvTrigComparators& comparator,
                                       const TRcDescTrigA::TrgCouplAndImp& coupling)
    : m_valid(true), m_input(input), m_impIndex(impIndex),
      m_fsClass(IntTrigFullScaleClass(impIndex, fullScale)), m_path(path), m_intChan(intChan),
      m_comparator(comparator), m_couplClass(CouplingClass(coupling)), m_fullScale(fullScale),
      m_coupling(coupling)
{}

int32_t TRcCalIntTrigIndex::CouplingClass(const TRcDescTrigA::TrgCouplAndImp& coupling)
{
    return coupling == 1 || coupling == 2 || coupling == 4 ? 1 : 0;
}

bool TRcCalIntTrigIndex::operator<(const TRcCalIntTrigIndex& other) const
{
    return std::tie(m_input, m_impIndex, m_fsClass, m_path, m_intChan, m_comparator, m_couplClass) <
           std::tie(other.m_input, other.m_impIndex, other.m_fsClass, other.m_path, other.m_intChan,
                    other.m_comparator, other.m_couplClass);
}
