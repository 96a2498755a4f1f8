#include "InterPolatePeaks.h"

#include <cstddef>
#include <limits>

namespace {

uint32_t PeakByte(const PointType& record, int32_t offset)
{
    return (record[static_cast<size_t>(offset / 4)] >> (8 * (offset % 4))) & 0xFF;
}

uint32_t PeakHalfWord(const PointType& record, int32_t offset)
{
    return PeakByte(record, offset) | PeakByte(record, offset + 1) << 8;
}

// The half of a record that begins at byte `first`.
void PeakOfHalf(const PointType& record, int32_t first, double& position, double& value)
{
    const auto p =
        static_cast<int32_t>(PeakByte(record, first) | PeakByte(record, first + 1) << 8 |
                             PeakByte(record, first + 2) << 16 | PeakByte(record, first + 3) << 24);
    const double left = static_cast<int8_t>(PeakByte(record, first + 10));
    const double centre = static_cast<int8_t>(PeakByte(record, first + 11));
    const double right = static_cast<int8_t>(PeakByte(record, first + 12));
    if (p < 0) {
        position = std::numeric_limits<double>::lowest();
        value = 0.0;
        return;
    }
    position = p;
    value = centre;
    const double curvature = left + right - 2.0 * centre;
    if (PeakHalfWord(record, first + 4) == 0 || PeakHalfWord(record, first + 6) == 0 || curvature == 0.0) {
        return;
    }
    position = p + (left - right) / (2.0 * curvature);
    value = centre - (left - right) * (left - right) / (8.0 * curvature);
}

} // namespace

int32_t InterPolatePeaks(const PointType* in, PeakTypeD* out, int32_t count)
{
    const int32_t records = count > 0 ? count / 4 : 0;
    for (int32_t r = 0; r < records; ++r) {
        PeakOfHalf(in[r], 0, out[r].position1, out[r].value1);
        PeakOfHalf(in[r], 16, out[r].position2, out[r].value2);
    }
    return records;
}
