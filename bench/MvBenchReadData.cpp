#include "MvBenchReadData.h"

#include "DDrIOInterface.h"
#include "MvBenchPlacedBuffer.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

MvBenchAcquiredInstrument::MvBenchAcquiredInstrument(const char* resource, int32_t samples)
{
    Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
    const ViStatus open =
        Morvn_InitWithOptions(resource, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &m_handle);
    m_ready = (open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) && m_handle != 0 &&
              MorvnD1_configMemory(m_handle, samples, 1) >= VI_SUCCESS &&
              MorvnD1_acquire(m_handle) >= VI_SUCCESS &&
              MorvnD1_waitForEndOfAcquisition(m_handle, 1000) >= VI_SUCCESS;
}

MvBenchAcquiredInstrument::~MvBenchAcquiredInstrument()
{
    Morvn_closeAll();
    DDrIOInterface::Delete(false);
}

MvReadParameters MvBenchStandardRead(MvReadType type, int32_t samples, size_t bytes)
{
    MvReadParameters request{};
    request.dataType = type;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = samples;
    request.dataArraySize = static_cast<int32_t>(bytes);
    return request;
}

void MvBenchReadData(benchmark::State& state, const MvBenchAcquiredInstrument& instrument, MvReadType type,
                     size_t bytesPerSample)
{
    const auto samples = static_cast<int32_t>(state.range(0));
    if (!instrument.IsReady()) {
        state.SkipWithError("the simulated module did not acquire");
        return;
    }
    state.SetLabel(type == ReadReal64 ? "baseline: placed memcpy; int8 to double scaling loop"
                                      : "baseline: placed memcpy");
    const size_t bytes = static_cast<size_t>(samples) * bytesPerSample;
    MvBenchPlacedBuffer data((static_cast<size_t>(samples) + MvBenchSpareSamples) * bytesPerSample, 0);
    const MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    const bool volts = type == ReadReal64;
    const size_t codeCount = volts ? static_cast<size_t>(samples) : 0;
    MvBenchPlacedBuffer codes(codeCount, 3);
    MvBenchPlacedBuffer scaled(codeCount * sizeof(double), 0);
    MvReadParameters request = MvBenchStandardRead(type, samples, data.Size());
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
    const double readSeconds = MvBenchReportReads(state, bytes, reads, copies);
    if (volts) {
        const double scaleSeconds = std::chrono::duration<double>(scalings).count();
        state.counters["scalings"] = scaleSeconds > 0.0 ? readSeconds / scaleSeconds : 0.0;
    }
}

double MvBenchReportReads(benchmark::State& state, size_t bytes, Clock::duration reads,
                          Clock::duration copies)
{
    const double total = static_cast<double>(state.iterations()) * static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(total));
    const double readSeconds = std::chrono::duration<double>(reads).count();
    const double copySeconds = std::chrono::duration<double>(copies).count();
    state.counters["read_bytes_per_s"] = readSeconds > 0.0 ? total / readSeconds : 0.0;
    state.counters["copy_bytes_per_s"] = copySeconds > 0.0 ? total / copySeconds : 0.0;
    state.counters["memcpys"] = copySeconds > 0.0 ? readSeconds / copySeconds : 0.0;
    return readSeconds;
}
