#pragma once

#include <array>
#include <cstdint>

// One input record of the peak detection: 32 bytes, two halves of 16, read
// from the FPGA as eight 32-bit words.
using PointType = std::array<uint32_t, 8>;

// One output record: two peaks, each a position and a value.
struct PeakTypeD
{
    double position1;
    double value1;
    double position2;
    double value2;
};

// Converts count / 4 input records into as many output records; returns
// count / 4. Each half holds a position P (signed 32 bits, bytes 0-3), two
// 16-bit values (bytes 4-5 and 6-7) and three signed samples L, C, R (bytes
// 10, 11 and 12); the peak is the vertex of the parabola through the three
// samples, a negative P marks no peak, and either 16-bit value 0 keeps P
// and C as they are.
int32_t InterPolatePeaks(const PointType* in, PeakTypeD* out, int32_t count);
