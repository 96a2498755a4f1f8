// The averaged readout and the on-board processing of a simulated HQ896
// through the C interface.
//
// BM_AveragedReal64: MorvnD1_readData of the averaged sums in volts with
// segment descriptors (transfer, per-segment scaling by the accumulations
// each segment holds, descriptors) in bytes per second of the caller's
// array, beside a memcpy of the same number of bytes from a source the same
// size timed in the same iterations ("memcpys": how many copies one read
// costs). Baseline: memcpy between two buffers each placed at a page
// boundary plus one cache line, as the library's buffers are, from a warm
// source; the caller's array is placed alike.
//
// BM_ProcessingCycle: processing cycles per second (MorvnD1_processData,
// MorvnD1_waitForEndOfProcessing, MorvnD1_readData of the sums), beside an
// acquisition cycle of the same instrument (MorvnD1_acquire,
// MorvnD1_waitForEndOfAcquisition, the same read) in the same iterations
// ("acquisition_cycles": how many acquisition cycles one processing cycle
// costs).
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "MvBenchPlacedBuffer.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Averager.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Processing.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"
#include "TestHQ896Folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Segments = 4;

// An HQ896 that has averaged `samples` samples in each of its segments. Its
// FPGAs load from bit files in a folder of its own that the driver's ini
// file names.
class AveragedInstrument
{
public:
    explicit AveragedInstrument(int32_t samples)
    {
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        MvDrvLibrary::Register();
        Morvn_setSimulationOptions("Avg SSR+AdvTDC");
        Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
        const ViStatus open =
            Morvn_InitWithOptions("PCI::HQ896", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        m_ready = (open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) && m_handle != 0 &&
                  MorvnD1_configMode(m_handle, 2, 0, 0) >= VI_SUCCESS &&
                  MorvnD1_configAvgConfigInt32(m_handle, 0, "NbrSamples", samples) >= VI_SUCCESS &&
                  MorvnD1_configAvgConfigInt32(m_handle, 0, "NbrSegments", Segments) >= VI_SUCCESS &&
                  Acquire();
    }
    AveragedInstrument(const AveragedInstrument&) = delete;
    AveragedInstrument& operator=(const AveragedInstrument&) = delete;
    ~AveragedInstrument()
    {
        Morvn_closeAll();
        // The next instrument's manager reads the ini file of its own folder.
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
    }

    bool Acquire() const
    {
        return MorvnD1_acquire(m_handle) >= VI_SUCCESS &&
               MorvnD1_waitForEndOfAcquisition(m_handle, 1000) >= VI_SUCCESS;
    }
    bool IsReady() const { return m_ready; }
    ViSession Handle() const { return m_handle; }
    // The samples a segment holds as the averager setup settled them.
    int32_t Samples() const
    {
        ViInt32 samples = 0;
        MorvnD1_getAvgConfigInt32(m_handle, 0, "NbrSamples", &samples);
        return samples;
    }

private:
    TestHQ896Folder m_folder;
    ViSession m_handle = 0;
    bool m_ready = false;
};

MvReadParameters AveragedRead(MvReadType type, int32_t samples, size_t bytes)
{
    MvReadParameters request{};
    request.dataType = type;
    request.readMode = ReadModeAvgW;
    request.nbrSegments = Segments;
    request.nbrSamplesPerSeg = samples;
    request.dataArraySize = static_cast<int32_t>(bytes);
    request.segDescArraySize = Segments * static_cast<int32_t>(sizeof(MvSegmentDescriptorAvg));
    return request;
}

void BM_AveragedReal64(benchmark::State& state)
{
    const AveragedInstrument instrument(static_cast<int32_t>(state.range(0)));
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not average");
        return;
    }
    const int32_t samples = instrument.Samples();
    const size_t bytes = static_cast<size_t>(samples) * Segments * sizeof(double);
    state.SetLabel("baseline: placed memcpy");
    MvBenchPlacedBuffer data(bytes, 0);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    const MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    MvDataDescriptor descriptor{};
    Clock::duration reads{};
    Clock::duration copies{};
    for (auto _ : state) {
        MvReadParameters request = AveragedRead(ReadReal64, samples, bytes);
        const auto start = Clock::now();
        const ViStatus read =
            MorvnD1_readData(instrument.Handle(), 1, &request, data.Data(), &descriptor, segments.data());
        benchmark::DoNotOptimize(data.Data());
        const auto middle = Clock::now();
        std::memcpy(copy.Data(), source.Data(), bytes);
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (read < VI_SUCCESS) {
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
}
BENCHMARK(BM_AveragedReal64)->Arg(1024)->Arg(1 << 14)->Arg(1 << 16);

void BM_ProcessingCycle(benchmark::State& state)
{
    const AveragedInstrument instrument(static_cast<int32_t>(state.range(0)));
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not average");
        return;
    }
    const int32_t samples = instrument.Samples();
    const size_t bytes = static_cast<size_t>(samples) * Segments * sizeof(int32_t);
    std::vector<int32_t> data(static_cast<size_t>(samples) * Segments);
    std::vector<MvSegmentDescriptorAvg> segments(Segments);
    MvDataDescriptor descriptor{};
    const auto readSums = [&] {
        MvReadParameters request = AveragedRead(ReadInt32, samples, bytes);
        return MorvnD1_readData(instrument.Handle(), 1, &request, data.data(), &descriptor, segments.data());
    };
    Clock::duration processings{};
    Clock::duration acquisitions{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool processed = MorvnD1_processData(instrument.Handle(), 1, 0) >= VI_SUCCESS &&
                               MorvnD1_waitForEndOfProcessing(instrument.Handle(), 1000) >= VI_SUCCESS &&
                               readSums() >= VI_SUCCESS;
        benchmark::DoNotOptimize(data.data());
        const auto middle = Clock::now();
        const bool acquired = instrument.Acquire() && readSums() >= VI_SUCCESS;
        benchmark::DoNotOptimize(data.data());
        const auto end = Clock::now();
        if (!processed || !acquired) {
            state.SkipWithError("a cycle failed");
            return;
        }
        processings += middle - start;
        acquisitions += end - middle;
    }
    const auto cycles = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    const double processSeconds = std::chrono::duration<double>(processings).count();
    const double acquireSeconds = std::chrono::duration<double>(acquisitions).count();
    state.counters["cycles_per_s"] = processSeconds > 0.0 ? cycles / processSeconds : 0.0;
    state.counters["acquisition_cycles"] = acquireSeconds > 0.0 ? processSeconds / acquireSeconds : 0.0;
}
BENCHMARK(BM_ProcessingCycle)->Arg(1024)->Arg(1 << 14);

} // namespace

BENCHMARK_MAIN();
