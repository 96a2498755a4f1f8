// The whole exported readout of a simulated "KX823" of the test family
// (MorvnD1_readData: call frame, checks, engine, board reader of the
// sync-bus-1 base and, for volts, the conversion) in bytes per second of
// the caller's array, beside a memcpy of the same number of bytes timed in
// the same iterations ("memcpys": how many copies one read costs); a read in
// volts also beside a plain loop that scales as many 8-bit codes to doubles
// ("scalings": how many such loops one read costs). The
// simulated module's memory is host memory the previous read left warm, and
// so is the copy's source. The test family cannot enter the shared library,
// so the driver is linked statically.
//
// Baseline: memcpy between two buffers each placed at a page boundary plus
// one cache line, as the library's buffers are, from a warm source; the
// caller's array is placed alike.
//
// And the host averaging, MorvnD1_averagedData over a number of
// acquisitions, beside a plain summing pass of as many arrays of codes.
#include "DDrIOInterface.h"
#include "MvBenchPlacedBuffer.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestSb1Family.h"
#include "TestWaitClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t SpareSamples = 32;

// An instrument that has acquired one segment of the given length.
class AcquiredInstrument
{
public:
    explicit AcquiredInstrument(int32_t samples)
    {
        Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
        const ViStatus open =
            Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        m_ready = (open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) && m_handle != 0 &&
                  MorvnD1_configMemory(m_handle, samples, 1) >= VI_SUCCESS &&
                  MorvnD1_acquire(m_handle) >= VI_SUCCESS &&
                  MorvnD1_waitForEndOfAcquisition(m_handle, 1000) >= VI_SUCCESS;
    }
    AcquiredInstrument(const AcquiredInstrument&) = delete;
    AcquiredInstrument& operator=(const AcquiredInstrument&) = delete;
    ~AcquiredInstrument()
    {
        Morvn_closeAll();
        DDrIOInterface::Delete(false);
    }

    bool IsReady() const { return m_ready; }
    ViSession Handle() const { return m_handle; }

private:
    TestSb1Family m_family;
    ViSession m_handle = 0;
    bool m_ready = false;
};

MvReadParameters StandardRead(MvReadType type, int32_t samples, size_t bytes)
{
    MvReadParameters request{};
    request.dataType = type;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = samples;
    request.dataArraySize = static_cast<int32_t>(bytes);
    return request;
}

void BM_ReadData(benchmark::State& state, MvReadType type, size_t bytesPerSample)
{
    const auto samples = static_cast<int32_t>(state.range(0));
    const AcquiredInstrument instrument(samples);
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    state.SetLabel(type == ReadReal64 ? "baseline: placed memcpy; int8 to double scaling loop"
                                      : "baseline: placed memcpy");
    const size_t bytes = static_cast<size_t>(samples) * bytesPerSample;
    MvBenchPlacedBuffer data((static_cast<size_t>(samples) + SpareSamples) * bytesPerSample, 0);
    const MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    const bool volts = type == ReadReal64;
    const size_t codeCount = volts ? static_cast<size_t>(samples) : 0;
    MvBenchPlacedBuffer codes(codeCount, 3);
    MvBenchPlacedBuffer scaled(codeCount * sizeof(double), 0);
    MvReadParameters request = StandardRead(type, samples, data.Size());
    MvDataDescriptor descriptor{};
    Clock::duration reads{};
    Clock::duration copies{};
    Clock::duration scalings{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const ViStatus read =
            MorvnD1_readData(instrument.Handle(), 1, &request, data.Data(), &descriptor, nullptr);
        benchmark::DoNotOptimize(data.Data());
        const auto middle = Clock::now();
        std::memcpy(copy.Data(), source.Data(), bytes);
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (volts) {
            const double gain = descriptor.vGain;
            const double offset = descriptor.vOffset;
            const int8_t* const from = codes.As<int8_t>();
            double* const to = scaled.As<double>();
            for (size_t i = 0; i < codeCount; ++i) {
                to[i] = gain * from[i] - offset;
            }
            benchmark::DoNotOptimize(to);
            benchmark::ClobberMemory();
            scalings += Clock::now() - end;
        }
        if (read < VI_SUCCESS || descriptor.nbrReturnedSamples != samples) {
            state.SkipWithError("the read failed");
            return;
        }
        reads += middle - start;
        copies += end - middle;
    }
    const double total = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(total));
    const double readSeconds = std::chrono::duration<double>(reads).count();
    const double copySeconds = std::chrono::duration<double>(copies).count();
    state.counters["read_bytes_per_s"] = readSeconds > 0.0 ? total / readSeconds : 0.0;
    state.counters["copy_bytes_per_s"] = copySeconds > 0.0 ? total / copySeconds : 0.0;
    state.counters["memcpys"] = copySeconds > 0.0 ? readSeconds / copySeconds : 0.0;
    if (volts) {
        const double scaleSeconds = std::chrono::duration<double>(scalings).count();
        state.counters["scalings"] = scaleSeconds > 0.0 ? readSeconds / scaleSeconds : 0.0;
    }
}

void BM_ReadInt8(benchmark::State& state)
{
    BM_ReadData(state, ReadInt8, sizeof(int8_t));
}
BENCHMARK(BM_ReadInt8)->Arg(4096)->Arg(1 << 14)->Arg(1 << 16);

void BM_ReadReal64(benchmark::State& state)
{
    BM_ReadData(state, ReadReal64, sizeof(double));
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
// polls would have slept per acquisition on the real clock.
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
    const AcquiredInstrument instrument(samples);
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    state.SetLabel("baseline: plain int8 to int32 summing passes");
    MvBenchPlacedBuffer data(static_cast<size_t>(samples) + SpareSamples, 0);
    MvBenchPlacedBuffer sums(static_cast<size_t>(samples) * sizeof(int32_t), 0);
    MvBenchPlacedBuffer codes(static_cast<size_t>(samples), 3);
    MvBenchPlacedBuffer plainSums(static_cast<size_t>(samples) * sizeof(int32_t), 0);
    const int8_t* const from = codes.As<int8_t>();
    int32_t* const to = plainSums.As<int32_t>();
    MvReadParameters request = StandardRead(ReadInt8, samples, data.Size());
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
