#include "TRcCalExtTrigIndex.h"

#include "TRcCalIntTrigIndex.h"

#include <tuple>

TRcCalExtTrigIndex::TRcCalExtTrigIndex(const MvFixedFS& fullScale, const MvTrigComparators& comparator,
                                       const TRcDescTrigA::TrgCouplAndImp& coupling)
    : m_valid(true), m_fullScale(fullScale), m_comparator(comparator),
      m_couplClass(TRcCalIntTrigIndex::CouplingClass(coupling))
{}

TRcCalExtTrigIndex::~TRcCalExtTrigIndex() = default;

bool TRcCalExtTrigIndex::operator<(const TRcCalExtTrigIndex& other) const
{
    return std::tie(m_fullScale, m_comparator, m_couplClass) <
           std::tie(other.m_fullScale, other.m_comparator, other.m_couplClass);
}
