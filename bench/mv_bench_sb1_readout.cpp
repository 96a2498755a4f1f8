// The whole exported readout of a simulated "KX823" of the family's own
// classes, as a user's program gets it (MorvnD1_readData: call frame,
// checks, engine, the board's reader and, for volts, the conversion) beside
// memcpy, as MvBenchReadData times it.
//
// And the host averaging, MorvnD1_averagedData over a number of
// acquisitions, beside a plain summing pass of as many arrays of codes.
#include "MvBenchPlacedBuffer.h"
#include "MvBenchReadData.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestWaitClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* Resource = "PCI::KX823";

void BM_ReadInt8(benchmark::State& state)
{
    MvDrvLibrary::Register();
    const MvBenchAcquiredInstrument instrument(Resource, static_cast<int32_t>(state.range(0)));
    MvBenchReadData(state, instrument, ReadInt8, sizeof(int8_t));
}
BENCHMARK(BM_ReadInt8)->Arg(4096)->Arg(1 << 14)->Arg(1 << 16);

void BM_ReadReal64(benchmark::State& state)
{
    MvDrvLibrary::Register();
    const MvBenchAcquiredInstrument instrument(Resource, static_cast<int32_t>(state.range(0)));
    MvBenchReadData(state, instrument, ReadReal64, sizeof(double));
}
BENCHMARK(BM_ReadReal64)->Arg(4096)->Arg(1 << 14)->Arg(1 << 16);

// Host averaging: MorvnD1_averagedData of a number of acquisitions (start,
// wait, read of 8-bit codes and the sum of each into the caller's sums),
// beside a plain pass that adds the same number of arrays of the same
// codes into 32-bit sums, in the same iterations ("summing_passes": how many
// such passes one call costs). The waits for the end of each acquisition run
// on the test clock, which moves to a wait's deadline at once, so the wall
// time is the work, not the polls' sleeps; the CPU time of the process per
// acquisition stands beside the wall time, and "slept_us" tells how long the
// polls would have slept per acquisition on the real clock. The simulated
// trigger comes on the real clock, a period of "simTrigRate" after the
// start: at its default of 1000 a second every pass would wait out a
// millisecond of real time, polled so fast in an optimised build that the
// test clock passes the time-out first, so the benchmark's instrument
// triggers a nanosecond after each start.
constexpr double ImmediateTriggerRate = 1e9;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_AveragedData(benchmark::State& state)
{
    const TestWaitClock clock;
    const auto samples = static_cast<int32_t>(state.range(0));
    const auto acquisitions = static_cast<int32_t>(state.range(1));
    MvDrvLibrary::Register();
    const MvBenchAcquiredInstrument instrument(Resource, samples);
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    if (Morvn_setAttributeDouble(instrument.Handle(), 0, "simTrigRate", ImmediateTriggerRate) < VI_SUCCESS) {
        state.SkipWithError("the simulated trigger rate could not be set");
        return;
    }
    state.SetLabel("baseline: plain int8 to int32 summing passes");
    MvBenchPlacedBuffer data(static_cast<size_t>(samples) + MvBenchSpareSamples, 0);
    MvBenchPlacedBuffer sums(static_cast<size_t>(samples) * sizeof(int32_t), 0);
    MvBenchPlacedBuffer codes(static_cast<size_t>(samples), 3);
    MvBenchPlacedBuffer plainSums(static_cast<size_t>(samples) * sizeof(int32_t), 0);
    const int8_t* const from = codes.As<int8_t>();
    int32_t* const to = plainSums.As<int32_t>();
    MvReadParameters request = MvBenchStandardRead(ReadInt8, samples, data.Size());
    MvDataDescriptor descriptor{};
    Clock::duration averages{};
    Clock::duration passes{};
    double cpuSeconds = 0.0;
    const int64_t sleptBefore = TestWaitClock::Slept();
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        const ViStatus averaged =
            MorvnD1_averagedData(instrument.Handle(), 1, &request, acquisitions, VI_FALSE, 1.0, data.Data(),
                                 sums.As<ViInt32>(), &descriptor, nullptr);
        benchmark::DoNotOptimize(sums.Data());
        const auto middle = Clock::now();
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        std::fill(to, to + samples, 0);
        for (int32_t pass = 0; pass < acquisitions; ++pass) {
            for (int32_t i = 0; i < samples; ++i) {
                to[i] += from[i];
            }
            benchmark::DoNotOptimize(to);
        }
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (averaged < VI_SUCCESS) {
            state.SkipWithError("the averaging failed");
            return;
        }
        averages += middle - start;
        passes += end - middle;
    }
    const double acquired = static_cast<double>(state.iterations()) * acquisitions;
    const double added = acquired * samples;
    state.SetItemsProcessed(static_cast<int64_t>(added));
    const double averageSeconds = std::chrono::duration<double>(averages).count();
    const double passSeconds = std::chrono::duration<double>(passes).count();
    state.counters["samples_per_s"] = averageSeconds > 0.0 ? added / averageSeconds : 0.0;
    state.counters["summing_passes"] = passSeconds > 0.0 ? averageSeconds / passSeconds : 0.0;
    state.counters["wall_us_per_acquisition"] = acquired > 0.0 ? averageSeconds * 1e6 / acquired : 0.0;
    state.counters["cpu_us_per_acquisition"] = acquired > 0.0 ? cpuSeconds * 1e6 / acquired : 0.0;
    state.counters["slept_us"] =
        acquired > 0.0 ? static_cast<double>(TestWaitClock::Slept() - sleptBefore) * 1e-3 / acquired : 0.0;
}
BENCHMARK(BM_AveragedData)->Args({4096, 16})->Args({1 << 16, 16});

} // namespace

BENCHMARK_MAIN();
