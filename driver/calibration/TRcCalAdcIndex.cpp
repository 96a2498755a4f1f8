#include "TRcCalAdcIndex.h"

#include <tuple>

TRcCalAdcIndex::TRcCalAdcIndex(int32_t input, const MvCalImpIndex& impIndex, const MvPath& path,
                               const MvBandWidthLimit& bwLimit, const MvFixedFS& fullScale,
                               const MvDelayCase& delayCase)
    : m_valid(true), m_input(input), m_impIndex(impIndex), m_path(path), m_bwLimit(bwLimit),
      m_fullScale(fullScale), m_delayCase(delayCase)
{}

bool TRcCalAdcIndex::operator<(const TRcCalAdcIndex& other) const
{
    return std::tie(m_input, m_impIndex, m_path, m_bwLimit, m_fullScale, m_delayCase) <
           std::tie(other.m_input, other.m_impIndex, other.m_path, other.m_bwLimit, other.m_fullScale,
                    other.m_delayCase);
}
