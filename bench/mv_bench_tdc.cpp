// The time-to-digital readout and conversions, each beside the limit that
// matters for it, measured in the same iterations:
// - MorvnT3_readData of the raw records of a full JR596 memory (512 events
//   of 13 ramps) and of a full JR576 bank of hits, in bytes per second of
//   the caller's array, beside a memcpy of the same bytes from a source
//   evicted from the caches ("memcpys": how many such copies one read
//   costs), as module memory reaches the host;
// - the same reads of a JR598 acquisition (8 events of 13 sines) and of a
//   full JR576 bank into a room of 256 MiB, beside the same copy of the
//   data's bytes: a room far larger than the data costs no more than the
//   data;
// - the ramp conversion (DTmConversion::RampsToReal64, in place) beside a
//   memcpy of the same bytes;
// - the sine conversion (DTmConversion::SinesToReal64) of 8 events beside 13 plain
//   UTlFitSine calls per event on the same samples ("fit_rounds").
// The simulated converters are opened through the C interface; their module
// memory is host memory, read again by each iteration.
#include "DDrIOInterface.h"
#include "DTmCaliberSine.h"
#include "DTmConversion.h"
#include "DTmFamily.h"
#include "DTmParametersTDC.h"
#include "DTmSine.h"
#include "MvBenchPlacedBuffer.h"
#include "MvBenchStreamRead.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvStatusCodes.h"
#include "UTlFitSine.h"
#include "UTlFitterSineParam.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t RecordsPerEvent = 13;
constexpr int32_t JR596Events = 512;
constexpr int32_t JR598Events = 8;
constexpr int32_t JR576BankEvents = 299592;
constexpr int32_t JR576HitsPerEvent = 7;
constexpr int32_t RampBytes = 8;
constexpr int32_t SineBytes = 32;
constexpr int32_t HitBytes = 4;
constexpr int32_t ReadModeRaw = 30;
constexpr int32_t ReadModeHits = 1;

// A converter opened through the C interface that has acquired once with a
// mode and, for the JR576, a count switch.
class AcquiredConverter
{
public:
    AcquiredConverter(const char* resource, int32_t mode, int32_t switchEvents)
    {
        DTmFamily::Register();
        Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
        const ViStatus open = Morvn_InitWithOptions(resource, 0, 0, "simulate=1,Cal=0,NoSleep=1", &m_handle);
        m_ready = (open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) && m_handle != 0 &&
                  MorvnT3_configMode(m_handle, mode, 1, 0) >= VI_SUCCESS;
        if (m_ready && switchEvents > 0) {
            ViInt32 size = 0;
            ViInt32 reserved = 0;
            m_ready = MorvnT3_getMemorySwitch(m_handle, nullptr, nullptr, &size, &reserved) >= VI_SUCCESS &&
                      MorvnT3_configMemorySwitch(m_handle, 2, switchEvents, size, 0) >= VI_SUCCESS;
        }
        m_ready = m_ready && MorvnT3_acquire(m_handle) >= VI_SUCCESS &&
                  MorvnT3_waitForEndOfAcquisition(m_handle, 10000) >= VI_SUCCESS;
    }
    AcquiredConverter(const AcquiredConverter&) = delete;
    AcquiredConverter& operator=(const AcquiredConverter&) = delete;
    ~AcquiredConverter()
    {
        Morvn_closeAll();
        DDrIOInterface::Delete(false);
    }

    bool IsReady() const { return m_ready; }
    ViSession Handle() const { return m_handle; }

    // Reads into the buffer; the count of records, or -1.
    int32_t Read(MvBenchPlacedBuffer& buffer, int32_t readMode) const
    {
        MvT3ReadParameters request{};
        request.dataArray = buffer.Data();
        request.dataSizeInBytes = static_cast<ViUInt32>(buffer.Size());
        request.dataType = 3;
        request.readMode = readMode;
        MvT3DataDescriptor descriptor{};
        const ViStatus status = MorvnT3_readData(m_handle, 0, &request, &descriptor);
        return status < VI_SUCCESS ? -1 : descriptor.nbrValues;
    }

private:
    ViSession m_handle = 0;
    bool m_ready = false;
};

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void Report(benchmark::State& state, double bytes, Clock::duration work, Clock::duration reference,
            const char* ratioName)
{
    const double total = static_cast<double>(state.iterations()) * bytes;
    state.SetBytesProcessed(static_cast<int64_t>(total));
    const double workSeconds = Seconds(work);
    const double referenceSeconds = Seconds(reference);
    state.counters["bytes_per_s"] = workSeconds > 0.0 ? total / workSeconds : 0.0;
    state.counters["reference_bytes_per_s"] = referenceSeconds > 0.0 ? total / referenceSeconds : 0.0;
    state.counters[ratioName] = referenceSeconds > 0.0 ? workSeconds / referenceSeconds : 0.0;
}

// A raw read of a whole memory or bank into a room of `room` bytes (0: just
// the data's) beside a copy of the data's bytes from a cold source.
void BM_ReadRaw(benchmark::State& state, const char* resource, int32_t mode, int32_t switchEvents,
                int32_t readMode, size_t bytes, size_t room = 0)
{
    const AcquiredConverter converter(resource, mode, switchEvents);
    if (!converter.IsReady()) {
        state.SkipWithError("the simulated converter did not acquire");
        return;
    }
    state.SetLabel("baseline: memcpy from a cold source");
    MvBenchPlacedBuffer data(room != 0 ? room : bytes, 0);
    const MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    Clock::duration reads{};
    Clock::duration copies{};
    for (auto _ : state) {
        MvBenchEvictFromCaches(source.Data(), bytes);
        const auto start = Clock::now();
        const int32_t records = converter.Read(data, readMode);
        benchmark::DoNotOptimize(data.Data());
        const auto middle = Clock::now();
        std::memcpy(copy.Data(), source.Data(), bytes);
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (records <= 0) {
            state.SkipWithError("the read failed");
            return;
        }
        reads += middle - start;
        copies += end - middle;
    }
    Report(state, static_cast<double>(bytes), reads, copies, "memcpys");
}

void BM_ReadJR596Memory(benchmark::State& state)
{
    BM_ReadRaw(state, "PCI::JR596", 1, 0, ReadModeRaw,
               static_cast<size_t>(JR596Events) * RecordsPerEvent * RampBytes);
}
BENCHMARK(BM_ReadJR596Memory)->Unit(benchmark::kMicrosecond);

void BM_ReadJR576Bank(benchmark::State& state)
{
    BM_ReadRaw(state, "PCI::JR576", 2, JR576BankEvents, ReadModeHits,
               (static_cast<size_t>(JR576BankEvents) * JR576HitsPerEvent + 1) * HitBytes);
}
BENCHMARK(BM_ReadJR576Bank)->Unit(benchmark::kMillisecond);

constexpr size_t LargeRoomBytes = size_t{256} << 20;

void BM_ReadJR598IntoALargeRoom(benchmark::State& state)
{
    BM_ReadRaw(state, "PCI::JR598", 1, 0, ReadModeRaw,
               static_cast<size_t>(JR598Events) * RecordsPerEvent * SineBytes, LargeRoomBytes);
}
BENCHMARK(BM_ReadJR598IntoALargeRoom)->Unit(benchmark::kMicrosecond);

void BM_ReadJR576BankIntoALargeRoom(benchmark::State& state)
{
    BM_ReadRaw(state, "PCI::JR576", 2, JR576BankEvents, ReadModeHits,
               (static_cast<size_t>(JR576BankEvents) * JR576HitsPerEvent + 1) * HitBytes, LargeRoomBytes);
}
BENCHMARK(BM_ReadJR576BankIntoALargeRoom)->Unit(benchmark::kMillisecond);

// The ramps of a full JR596 memory converted in place, each iteration from a
// fresh copy of the raw records, beside a memcpy of as many bytes.
void BM_RampsToReal64(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(JR596Events) * RecordsPerEvent * RampBytes;
    MvBenchPlacedBuffer raw(bytes, 0);
    {
        const AcquiredConverter converter("PCI::JR596", 1, 0);
        if (!converter.IsReady() || converter.Read(raw, ReadModeRaw) <= 0) {
            state.SkipWithError("the simulated converter gave no ramps");
            return;
        }
    }
    state.SetLabel("baseline: memcpy of the same bytes");
    MvBenchPlacedBuffer work(bytes, 0);
    MvBenchPlacedBuffer copy(bytes, 0);
    const DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    Clock::duration conversions{};
    Clock::duration copies{};
    for (auto _ : state) {
        std::memcpy(work.Data(), raw.Data(), bytes);
        MvT3DataDescriptor descriptor{
            work.Data(), JR596Events * RecordsPerEvent, RampBytes, 0x8001, 0, 0, 0, 0};
        const auto start = Clock::now();
        const DDrStatus status = DTmConversion::RampsToReal64(descriptor, parameters);
        benchmark::DoNotOptimize(work.Data());
        const auto middle = Clock::now();
        std::memcpy(copy.Data(), raw.Data(), bytes);
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        if (status.GetSeverity() >= 2) {
            state.SkipWithError("the conversion failed");
            return;
        }
        conversions += middle - start;
        copies += end - middle;
    }
    Report(state, static_cast<double>(bytes), conversions, copies, "memcpys");
}
BENCHMARK(BM_RampsToReal64)->Unit(benchmark::kMicrosecond);

// The sines of a JR598 acquisition converted, beside 13 plain fits per event
// of the same samples with the same starting parameters.
void BM_SinesToReal64(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(JR598Events) * RecordsPerEvent * SineBytes;
    MvBenchPlacedBuffer raw(bytes, 0);
    // The module's nominal sine: what the board's caliber starts from.
    const DTmCaliberSine caliber(1.41e8, 128.0, 128.0, 0.03);
    {
        const AcquiredConverter converter("PCI::JR598", 1, 0);
        if (!converter.IsReady() || converter.Read(raw, ReadModeRaw) <= 0) {
            state.SkipWithError("the simulated converter gave no sines");
            return;
        }
    }
    state.SetLabel("baseline: 13 UTlFitSine calls per event");
    constexpr int32_t Fitted = 25;
    constexpr int32_t FirstFitted = 3;
    std::vector<std::array<int32_t, Fitted>> samples;
    std::array<UTlFitterSineParam, RecordsPerEvent> params{};
    for (int32_t channel = 0; channel < RecordsPerEvent; ++channel) {
        caliber.GetFitterParam(channel, &params[static_cast<size_t>(channel)]);
    }
    for (size_t record = 0; record < static_cast<size_t>(JR598Events) * RecordsPerEvent; ++record) {
        const DTmSine sine = DTmSine::FromBytes(raw.Data() + record * SineBytes);
        std::array<int32_t, Fitted> values{};
        for (int32_t i = 0; i < Fitted; ++i) {
            values[static_cast<size_t>(i)] = sine.samples[static_cast<size_t>(FirstFitted + i)];
        }
        samples.push_back(values);
    }
    MvBenchPlacedBuffer work(bytes, 0);
    Clock::duration conversions{};
    Clock::duration fits{};
    for (auto _ : state) {
        std::memcpy(work.Data(), raw.Data(), bytes);
        MvT3DataDescriptor descriptor{
            work.Data(), JR598Events * RecordsPerEvent, SineBytes, 0x8002, 0, 0, 0, 0};
        const auto start = Clock::now();
        DTmConversion::SinesToReal64(descriptor, DTmParametersTDC::Default, caliber);
        benchmark::DoNotOptimize(work.Data());
        const auto middle = Clock::now();
        for (size_t record = 0; record < samples.size(); ++record) {
            const UTlFittedSine fit =
                UTlFitSine(samples[record].data(), Fitted, params[record % RecordsPerEvent]);
            benchmark::DoNotOptimize(fit);
        }
        const auto end = Clock::now();
        conversions += middle - start;
        fits += end - middle;
    }
    Report(state, static_cast<double>(bytes), conversions, fits, "fit_rounds");
}
BENCHMARK(BM_SinesToReal64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
