#include "DTmSimRandom.h"

#include <cmath>
#include <cstdlib>

std::atomic<DTmSimRandom::Source> DTmSimRandom::s_source{nullptr};

DTmSimRandom::Source DTmSimRandom::SetSource(Source source)
{
    return s_source.exchange(source);
}

int DTmSimRandom::Draw()
{
    const Source source = s_source.load();
    return source != nullptr ? source() : std::rand();
}

double DTmSimRandom::Uniform()
{
    return Draw() / 2147483647.0;
}

int32_t DTmSimRandom::Integer(int32_t n)
{
    return static_cast<int32_t>(static_cast<int64_t>(n) * (Draw() >> 16) / 32767);
}

double DTmSimRandom::Gauss(double mean, double spread)
{
    if (std::fabs(spread) <= 1e-15) {
        return mean;
    }
    double u = 0.0;
    double s = 0.0;
    do {
        u = 2.0 * Uniform() - 1.0;
        const double v = 2.0 * Uniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    return mean + u * std::sqrt(-2.0 * std::log(s) / s) * std::fabs(spread);
}

int32_t DTmSimRandom::ClampToByte(int64_t value)
{
    if (value < 0) {
        return 0;
    }
    return value >= 256 ? 255 : static_cast<int32_t>(value);
}
