// The simulated digitizer boards: the synthesis of a simulated input in
// samples per second, beside the sines alone of the same samples; and a
// standard waveform read from a simulated board into a caller's array, in
// bytes per second beside a memory copy of the same bytes timed in the same
// iterations. Baseline of the synthesis: the sines alone; of the read:
// memcpy between two buffers each placed at a page boundary plus one cache
// line, as the library's buffers are, from a warm source, the caller's
// array placed alike.
#include <benchmark/benchmark.h>

#include "DDrStatus.h"
#include "MvBenchPlacedBuffer.h"
#include "TRcSimBoardKXxxx.h"
#include "TRcSimChanDig.h"
#include "TestIniFile.h"
#include "TestKX823Rig.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Seed 10 makes a sine.
constexpr int32_t SineSeed = 10;

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_Synthesis(benchmark::State& state)
{
    state.SetLabel("baseline: the C library's sine over the same times");
    const TestIniFile ini;
    TRcSimChanDig channel(8, SineSeed, ini);
    const auto count = static_cast<uint32_t>(state.range(0));
    std::vector<int16_t> a(count);
    std::vector<int16_t> b(count);
    std::vector<double> sines(count);
    double synthesisSeconds = 0.0;
    double sineSeconds = 0.0;
    for (auto _ : state) {
        const auto synthesisStart = std::chrono::steady_clock::now();
        channel.GenWave(count, 1e-9, 0.0, a.data(), b.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        const auto sineStart = std::chrono::steady_clock::now();
        double t = 0.0;
        for (uint32_t j = 0; j < count; ++j) {
            sines[j] = std::sin(6.283185308 * channel.GetFrequency() * t);
            t += 1e-9;
        }
        benchmark::DoNotOptimize(sines.data());
        benchmark::ClobberMemory();
        const auto sineEnd = std::chrono::steady_clock::now();
        synthesisSeconds += SecondsSince(synthesisStart, sineStart);
        sineSeconds += SecondsSince(sineStart, sineEnd);
        state.SetIterationTime(SecondsSince(synthesisStart, sineStart));
    }
    const double samples = static_cast<double>(state.iterations()) * count;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["samples_per_s"] = samples / synthesisSeconds;
    state.counters["synthesis_to_sines"] = synthesisSeconds / sineSeconds;
    state.counters["ns_per_sample"] = synthesisSeconds * 1e9 / samples;
    state.counters["sine_ns_per_sample"] = sineSeconds * 1e9 / samples;
}
BENCHMARK(BM_Synthesis)->UseManualTime()->Arg(4096)->Arg(1 << 20);

void BM_ReadArray(benchmark::State& state)
{
    TestKX823Rig rig;
    if (rig.Open().GetSeverity() > 2 || rig.LoadFull().GetSeverity() > 1) {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    state.SetLabel("baseline: placed memcpy");
    const auto samples = static_cast<int32_t>(state.range(0));
    MvBenchPlacedBuffer buffer(static_cast<size_t>(samples) + 64, 0);
    const MvBenchPlacedBuffer source(static_cast<size_t>(samples), 1);
    MvBenchPlacedBuffer copy(static_cast<size_t>(samples), 0);
    double readSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        int8_t* start = nullptr;
        const auto readStart = std::chrono::steady_clock::now();
        if (rig.ReadArray(0, samples, buffer.As<int8_t>(), &start).GetSeverity() > 1) {
            state.SkipWithError("the read failed");
            return;
        }
        benchmark::DoNotOptimize(start);
        const auto copyStart = std::chrono::steady_clock::now();
        std::memcpy(copy.Data(), source.Data(), static_cast<size_t>(samples));
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        const auto copyEnd = std::chrono::steady_clock::now();
        readSeconds += SecondsSince(readStart, copyStart);
        copySeconds += SecondsSince(copyStart, copyEnd);
        state.SetIterationTime(SecondsSince(readStart, copyStart));
    }
    const double bytes = static_cast<double>(state.iterations()) * samples;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["read_MBps"] = bytes / readSeconds / 1e6;
    state.counters["memcpy_MBps"] = bytes / copySeconds / 1e6;
    state.counters["read_to_memcpy"] = copySeconds / readSeconds;
}
BENCHMARK(BM_ReadArray)->UseManualTime()->Arg(4096)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
