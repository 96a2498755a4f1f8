#include "TRcCalibratorTDC.h"

#include <algorithm>
#include <iterator>

namespace {

const TRcCalibratorTDC::CalConstantsValue TdcConstantSets[] = {
    {false, 2, 8.0, {2, 2, 2, 2}}, {false, 3, 7.7, {9, 9, 3, 2}},  {false, 3, 7.7, {9, 9, 3, 2}},
    {false, 3, 7.9, {9, 9, 3, 2}}, {false, 3, 12.3, {9, 9, 3, 2}}, {false, 0, 0.0, {2, 2, 2, 2}},
    {false, 0, 0.0, {2, 2, 2, 2}}, {false, 0, 0.0, {2, 2, 2, 2}},  {true, 1, 0.0, {2, 2, 2, 2}},
    {true, 0, 0.0, {2, 2, 2, 2}},  {true, 1, 0.0, {2, 2, 2, 2}},
};

} // namespace

TRcCalibratorTDC::TRcCalibratorTDC(const CalConstants& constants) : m_set(GetCalConstantsValue(constants)) {}

const TRcCalibratorTDC::CalConstantsValue&
TRcCalibratorTDC::GetCalConstantsValue(const CalConstants& constants)
{
    const auto last = static_cast<CalConstants>(std::size(TdcConstantSets)) - 1;
    return TdcConstantSets[std::clamp(constants, 0, last)];
}

// Before a calibration the range in use is the set's default range.
double TRcCalibratorTDC::GetRangeDelay(double) const
{
    return -m_set.defaultDelay * 1e-9;
}

int32_t TRcCalibratorTDC::GetNBResynchInTor366(double) const
{
    return m_set.nbResynch[static_cast<std::size_t>(std::clamp(m_set.defaultRange, 0, 3))];
}

int32_t TRcCalibratorTDC::GetSparserCountMaskTDC(int32_t interleave) const
{
    if (!m_set.resyncOn) {
        return 7;
    }
    return interleave == 1 ? 6 : 4;
}
