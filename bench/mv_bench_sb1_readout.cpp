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
// And the host averaging, MorvnD1_averagedData over a number of
// acquisitions, beside a plain summing pass of as many arrays of codes.
#include "DDrIOInterface.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestSb1Family.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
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
    const size_t bytes = static_cast<size_t>(samples) * bytesPerSample;
    std::vector<uint8_t> data((static_cast<size_t>(samples) + SpareSamples) * bytesPerSample);
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> copy(bytes);
    const bool volts = type == ReadReal64;
    std::vector<int8_t> codes(volts ? static_cast<size_t>(samples) : 0, 3);
    std::vector<double> scaled(codes.size());
    MvReadParameters request = StandardRead(type, samples, data.size());
    MvDataDescriptor descriptor{};
    Clock::duration reads{};
    Clock::duration copies{};
    Clock::duration scalings{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const ViStatus read =
            MorvnD1_readData(instrument.Handle(), 1, &request, data.data(), &descriptor, nullptr);
        benchmark::DoNotOptimize(data.data());
        const auto middle = Clock::now();
        std::memcpy(copy.data(), source.data(), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (volts) {
            const double gain = descriptor.vGain;
            const double offset = descriptor.vOffset;
            for (size_t i = 0; i < codes.size(); ++i) {
                scaled[i] = gain * codes[i] - offset;
            }
            benchmark::DoNotOptimize(scaled.data());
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
// such passes one call costs).
void BM_AveragedData(benchmark::State& state)
{
    const auto samples = static_cast<int32_t>(state.range(0));
    const auto acquisitions = static_cast<int32_t>(state.range(1));
    const AcquiredInstrument instrument(samples);
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    std::vector<int8_t> data(static_cast<size_t>(samples) + SpareSamples);
    std::vector<int32_t> sums(static_cast<size_t>(samples));
    std::vector<int8_t> codes(static_cast<size_t>(samples), 3);
    std::vector<int32_t> plainSums(static_cast<size_t>(samples));
    MvReadParameters request = StandardRead(ReadInt8, samples, data.size());
    MvDataDescriptor descriptor{};
    Clock::duration averages{};
    Clock::duration passes{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const ViStatus averaged =
            MorvnD1_averagedData(instrument.Handle(), 1, &request, acquisitions, VI_FALSE, 1.0, data.data(),
                                 sums.data(), &descriptor, nullptr);
        benchmark::DoNotOptimize(sums.data());
        const auto middle = Clock::now();
        std::fill(plainSums.begin(), plainSums.end(), 0);
        for (int32_t pass = 0; pass < acquisitions; ++pass) {
            for (size_t i = 0; i < codes.size(); ++i) {
                plainSums[i] += codes[i];
            }
            benchmark::DoNotOptimize(plainSums.data());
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
    const double added = static_cast<double>(state.iterations()) * samples * acquisitions;
    state.SetItemsProcessed(static_cast<int64_t>(added));
    const double averageSeconds = std::chrono::duration<double>(averages).count();
    const double passSeconds = std::chrono::duration<double>(passes).count();
    state.counters["samples_per_s"] = averageSeconds > 0.0 ? added / averageSeconds : 0.0;
    state.counters["summing_passes"] = passSeconds > 0.0 ? averageSeconds / passSeconds : 0.0;
}
BENCHMARK(BM_AveragedData)->Args({4096, 16})->Args({1 << 16, 16});

} // namespace

BENCHMARK_MAIN();
