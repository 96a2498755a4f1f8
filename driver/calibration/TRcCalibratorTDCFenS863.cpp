#include "TRcCalibratorTDCFenS863.h"

#include <algorithm>
#include <array>

namespace {

// The delay of range 3, the default range, of each constant set.
constexpr std::array<double, 3> FenTdcDefaultRangeDelays = {0.0, 16.3, 18.3};

} // namespace

TRcCalibratorTDCFenS863::TRcCalibratorTDCFenS863(const CalConstants& constants)
    : m_defaultRangeDelay(FenTdcDefaultRangeDelays[static_cast<std::size_t>(
          std::clamp(constants, 0, static_cast<CalConstants>(FenTdcDefaultRangeDelays.size()) - 1))])
{}

double TRcCalibratorTDCFenS863::GetRangeDelay(double) const
{
    return m_defaultRangeDelay * 1e-9;
}
