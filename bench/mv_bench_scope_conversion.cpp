// The scope machines' conversion of fetched volts into 8- and 16-bit
// samples (half up at the decimal position, clamped, NaN at the lowest
// code), per sample, beside a plain clamp-and-cast loop over the same
// doubles timed in the same iterations: the counter "ratio" is how many
// plain loops one conversion costs.
#include "IS_IviScopeConversion.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int32_t Points = 100000;

std::vector<double> Volts()
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<double> volts(Points);
    for (int32_t k = 0; k < Points; ++k) {
        volts[static_cast<size_t>(k)] = 0.4 * std::sin(k * 0.001) + noise(random);
    }
    return volts;
}

template <typename Code> void PlainClampAndCast(const std::vector<double>& volts, double gain, Code* out)
{
    constexpr double lowest = std::numeric_limits<Code>::min();
    constexpr double highest = std::numeric_limits<Code>::max();
    for (size_t k = 0; k < volts.size(); ++k) {
        out[k] = static_cast<Code>(std::clamp(std::round(volts[k] * gain), lowest, highest));
    }
}

template <typename Code> void Conversion(benchmark::State& state)
{
    const std::vector<double> volts = Volts();
    const int32_t size = sizeof(Code);
    // Counts per volt of a 1 V full scale.
    const double gain = std::ldexp(1.0, 8 * size);
    std::vector<Code> converted(volts.size());
    std::vector<Code> plain(volts.size());
    double convertedSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        IS_IviScopeConversion::Convert(volts.data(), Points, 0.0, gain, size, converted.data());
        benchmark::DoNotOptimize(converted.data());
        const auto middle = std::chrono::steady_clock::now();
        PlainClampAndCast(volts, gain, plain.data());
        benchmark::DoNotOptimize(plain.data());
        const auto end = std::chrono::steady_clock::now();
        convertedSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * Points;
    state.counters["ns_per_sample"] = samples > 0.0 ? convertedSeconds * 1e9 / samples : 0.0;
    state.counters["plain_ns_per_sample"] = samples > 0.0 ? plainSeconds * 1e9 / samples : 0.0;
    state.counters["ratio"] = plainSeconds > 0.0 ? convertedSeconds / plainSeconds : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
}

void BM_Conversion8(benchmark::State& state)
{
    Conversion<int8_t>(state);
}
void BM_Conversion16(benchmark::State& state)
{
    Conversion<int16_t>(state);
}

BENCHMARK(BM_Conversion8);
BENCHMARK(BM_Conversion16);

} // namespace

BENCHMARK_MAIN();
