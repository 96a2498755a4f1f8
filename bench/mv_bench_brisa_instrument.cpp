// The Brisa instrument's read-out through the C interface on a simulated
// "PCI::R3659E663" that has averaged one segment (mode 2): the averaged
// 32-bit words (AvgW, Int32) beside a memcpy of the same bytes ("memcpys":
// how many copies one read costs), and the same segment in volts (StdW,
// Real64) beside a plain loop that scales as many 16-bit codes to doubles
// ("scalings": how many such loops one read costs), each timed in the same
// iterations as its baseline.
//
// Baseline: both ends of every copy and loop are buffers placed at a page
// boundary plus one cache line, as the library's buffers are, and so is the
// array a read fills; the sources are warm, as the simulated module's memory
// is after the previous read.
#include "MvBenchPlacedBuffer.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Averager.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvReadTypes.h"
#include "MvStatusCodes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Spare = 32;

bool Accepted(ViStatus status)
{
    return status == VI_SUCCESS || status == MORVANE_WARN_SETUP_ADAPTED ||
           status == MORVANE_WARN_NOT_CALIBRATED;
}

// One simulated averaging module that has acquired one averaged segment of
// (about) the asked number of samples in mode 2; closed at the end.
class AveragedInstrument
{
public:
    explicit AveragedInstrument(int32_t samples)
    {
        MvDrvLibrary::Register();
        Morvn_setSimulationOptions("M256M PeakTDC Avg");
        const ViStatus opened = MorvnD1_InitWithOptions("PCI::R3659E663", VI_FALSE, VI_FALSE,
                                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
        m_ready = (opened == VI_SUCCESS || opened == MORVANE_ERROR_NO_ACCESS) && m_handle != 0 &&
                  Accepted(MorvnD1_configVertical(m_handle, 1, 0.5, 0.1, 3, 0)) &&
                  Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSAMPLES", samples)) &&
                  Accepted(MorvnD1_configAvgConfigInt32(m_handle, 1, "NBRSEGMENTS", 1)) &&
                  Accepted(MorvnD1_configMode(m_handle, 2, 0, 0)) && Accepted(MorvnD1_acquire(m_handle)) &&
                  MorvnD1_waitForEndOfAcquisition(m_handle, 1000) == VI_SUCCESS &&
                  MorvnD1_getAvgConfigInt32(m_handle, 1, "NBRSAMPLES", &m_samples) == VI_SUCCESS;
    }
    AveragedInstrument(const AveragedInstrument&) = delete;
    AveragedInstrument& operator=(const AveragedInstrument&) = delete;
    ~AveragedInstrument()
    {
        if (m_handle != 0) {
            Morvn_close(m_handle);
        }
        Morvn_setSimulationOptions("");
    }

    bool IsReady() const { return m_ready; }
    ViSession Handle() const { return m_handle; }
    int32_t Samples() const { return m_samples; }

private:
    ViSession m_handle = 0;
    ViInt32 m_samples = 0;
    bool m_ready = false;
};

// Times the read and the baseline alternately in every iteration and
// reports the read's bytes per second of the caller's array and its cost in
// baselines under the counter's name.
void ReadAgainstBaseline(benchmark::State& state, const std::function<bool()>& read,
                         const std::function<void()>& baseline, size_t bytes, const char* counter)
{
    Clock::duration reads{};
    Clock::duration baselines{};
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool done = read();
        const auto middle = Clock::now();
        baseline();
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (!done) {
            state.SkipWithError("the read failed");
            return;
        }
        reads += middle - start;
        baselines += end - middle;
    }
    const double readSeconds = std::chrono::duration<double>(reads).count();
    const double baselineSeconds = std::chrono::duration<double>(baselines).count();
    const double moved = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(moved));
    state.counters["read_bytes_per_s"] = readSeconds > 0.0 ? moved / readSeconds : 0.0;
    state.counters[counter] = baselineSeconds > 0.0 ? readSeconds / baselineSeconds : 0.0;
}

// A read of the whole segment into the placed array.
MvReadParameters WholeSegment(MvReadType type, MvReadDataMode mode, int32_t samples,
                              const MvBenchPlacedBuffer& data)
{
    MvReadParameters request{};
    request.dataType = type;
    request.readMode = mode;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = samples;
    request.dataArraySize = static_cast<ViInt32>(data.Size());
    return request;
}

// False, the benchmark skipped, when the instrument did not average.
bool Ready(benchmark::State& state, const AveragedInstrument& instrument, const char* baseline)
{
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not average");
        return false;
    }
    state.SetLabel(baseline);
    return true;
}

void BM_AvgWInt32(benchmark::State& state)
{
    const AveragedInstrument instrument(static_cast<int32_t>(state.range(0)));
    if (!Ready(state, instrument, "baseline: memcpy of the same bytes")) {
        return;
    }
    const int32_t samples = instrument.Samples();
    const size_t bytes = static_cast<size_t>(samples) * sizeof(ViInt32);
    MvBenchPlacedBuffer data(bytes + Spare * sizeof(ViInt32), 0);
    MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    MvReadParameters request = WholeSegment(ReadInt32, ReadModeAvgW, samples, data);
    request.segDescArraySize = sizeof(MvSegmentDescriptorAvg);
    MvDataDescriptor descriptor{};
    MvSegmentDescriptorAvg segment{};
    ReadAgainstBaseline(
        state,
        [&] {
            const ViStatus read =
                MorvnD1_readData(instrument.Handle(), 1, &request, data.Data(), &descriptor, &segment);
            benchmark::DoNotOptimize(data.Data());
            return Accepted(read);
        },
        [&] {
            std::memcpy(copy.Data(), source.Data(), bytes);
            benchmark::DoNotOptimize(copy.Data());
        },
        bytes, "memcpys");
}
BENCHMARK(BM_AvgWInt32)->Arg(4096)->Arg(1 << 16);

void BM_StdWReal64(benchmark::State& state)
{
    const AveragedInstrument instrument(static_cast<int32_t>(state.range(0)));
    if (!Ready(state, instrument, "baseline: plain int16 to double scaling loop")) {
        return;
    }
    const int32_t samples = instrument.Samples();
    const size_t bytes = static_cast<size_t>(samples) * sizeof(double);
    MvBenchPlacedBuffer data(bytes + Spare * sizeof(double), 0);
    MvBenchPlacedBuffer codes(static_cast<size_t>(samples) * sizeof(int16_t), 3);
    MvBenchPlacedBuffer volts(bytes, 0);
    MvReadParameters request = WholeSegment(ReadReal64, ReadModeStdW, samples, data);
    MvDataDescriptor descriptor{};
    const int16_t* const from = codes.As<int16_t>();
    double* const to = volts.As<double>();
    double gain = 1.0;
    double offset = 0.0;
    benchmark::DoNotOptimize(gain);
    benchmark::DoNotOptimize(offset);
    ReadAgainstBaseline(
        state,
        [&] {
            const ViStatus read =
                MorvnD1_readData(instrument.Handle(), 1, &request, data.Data(), &descriptor, nullptr);
            benchmark::DoNotOptimize(data.Data());
            return Accepted(read);
        },
        [&] {
            for (int32_t i = 0; i < samples; ++i) {
                to[i] = from[i] * gain - offset;
            }
            benchmark::DoNotOptimize(to);
        },
        bytes, "scalings");
}
BENCHMARK(BM_StdWReal64)->Arg(4096)->Arg(1 << 16);

} // namespace

BENCHMARK_MAIN();
