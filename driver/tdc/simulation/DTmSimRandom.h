#pragma once

#include <atomic>
#include <cstdint>

// The random draws of the simulated time-to-digital modules, on a source of
// the C library's kind (0 to 2147483647). The source is the unseeded `rand`
// unless a test puts its own in place.
class DTmSimRandom
{
public:
    using Source = int (*)();

    // Enters a source (null puts `rand` back) and returns the one it replaces.
    static Source SetSource(Source source);

    // A real from 0 to 1.
    static double Uniform();
    // 0 to n.
    static int32_t Integer(int32_t n);
    // Normally distributed by the polar method; the mean itself for a spread
    // of at most 1e-15.
    static double Gauss(double mean, double spread);
    static int32_t ClampToByte(int64_t value);

private:
    static int Draw();

    static std::atomic<Source> s_source;
};
