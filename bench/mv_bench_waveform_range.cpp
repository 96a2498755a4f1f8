// Reads through a waveform handle of a stored trace of 1 Mi 16-bit samples
// (one segment, loaded from its HDF5 file): the whole range raw and in
// volts, and an envelope of 1000 intervals, each beside the loop that does
// the same work on the same samples without requests and replies, timed in
// the same iteration: memcpy of the raw bytes, the conversion of the
// samples to volts with the trace's two products, and a min/max walk over
// the intervals. The ratios tell how many reference loops one handle call
// costs; throughput counts samples.
#include <benchmark/benchmark.h>

#include "IC_DataDescriptor.h"
#include "IC_IWaveform.h"
#include "IC_IWaveformManager.h"
#include "IC_SegmentDescriptor.h"
#include "IC_StaticData.h"
#include "IC_WaveformManager.h"
#include "MVP_LittleEndian.h"
#include "MVP_SegmentEntry.h"
#include "MVP_TraceDataReplyBuilder.h"
#include "MVP_TraceDataRequest.h"
#include "MVP_TraceDataRequestBuilder.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int32_t sampleCount = 1 << 20;
constexpr int32_t intervals = 1000;

using Clock = std::chrono::steady_clock;
using TraceMetaData = MVP_TraceDataReply::TraceMetaData;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The stored trace, its file and its handle, made once for the program.
class StoredTrace
{
public:
    StoredTrace()
    {
        std::mt19937 random(1);
        samples.resize(sampleCount);
        for (int16_t& sample : samples)
            sample = static_cast<int16_t>(random());
        metadata.filled = 1;
        metadata.acquisitionNumber = 1;
        metadata.nbrSegments = 1;
        metadata.nbrSamples = sampleCount;
        metadata.sampleSize = 2;
        metadata.samplingFrequency = 1e9;
        metadata.gain = 1.0 / 32768;
        metadata.offset = 0.01;
        metadata.attenuation = 1;
        metadata.scaleFactor = 1;
        metadata.scale2ndFactor = 1;
        const QString path = folder.filePath(QStringLiteral("trace.h5"));
        IC_StaticData record;
        const QByteArray request = Request();
        record.StoreDataToRAM(QStringLiteral("CHS::1::ch1"), Reply(request), request, 0, sampleCount);
        record.StoreRAMToROM(path);
        handle =
            IC_IWaveformManager::TheWaveformMgr()->GetWaveform(QStringLiteral("FILE::%1::1::ch1").arg(path));
        IC_DataDescriptor descriptor{};
        if (handle != nullptr)
            handle->Metadata(descriptor);
        for (int32_t k = 0; k <= intervals; ++k)
            boundaries.push_back(static_cast<int32_t>(int64_t{sampleCount - 1} * k / intervals));
    }
    ~StoredTrace()
    {
        IC_IWaveformManager::TheWaveformMgr()->ReleaseWaveform(handle);
        IC_IWaveformManager::Close();
        IC_WaveformManager::Close();
    }

    QByteArray Request() const
    {
        MVP_TraceDataRequestBuilder request;
        request.Begin(MVP_TraceDataRequest::TraceData);
        request.AddTraceGroup(1, metadata.samplingFrequency, 0, 0, 0, 0, sampleCount);
        request.AddDataRange(0, 0, sampleCount);
        return request.Bytes();
    }
    QByteArray Reply(const QByteArray& request) const
    {
        MVP_TraceDataReplyBuilder reply;
        reply.WriteHeader(MVP_TraceDataReply::MetadataWithData, MVP_TraceDataRequest::TraceData, {}, 0);
        TraceMetaData::Image image;
        metadata.ToImage(image);
        reply.Append(image.data(), static_cast<uint32_t>(image.size()));
        uint8_t word[4];
        MVP_LittleEndian::PutInt32(word, 1);
        reply.Append(word, 4);
        MVP_SegmentEntry::Image entry{};
        reply.Append(entry.data(), static_cast<uint32_t>(entry.size()));
        reply.Append(samples.data(), static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
        return reply.Bytes() + request;
    }

    QTemporaryDir folder;
    TraceMetaData metadata{};
    std::vector<int16_t> samples;
    std::vector<int32_t> boundaries;
    IC_IWaveform* handle = nullptr;
};

StoredTrace& Trace()
{
    static StoredTrace trace;
    return trace;
}

void Report(benchmark::State& state, double handleSeconds, double referenceSeconds, const char* ratio)
{
    state.counters["samples/s"] =
        benchmark::Counter(double(sampleCount) * double(state.iterations()) / handleSeconds);
    state.counters[ratio] = handleSeconds / referenceSeconds;
}

void BM_RawRange(benchmark::State& state)
{
    StoredTrace& trace = Trace();
    std::vector<int16_t> buffer(sampleCount);
    std::vector<int16_t> copy(sampleCount);
    IC_SegmentDescriptor segment{};
    double handleSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!trace.handle->GetDataRange(0, 0, sampleCount - 1, true, buffer.data(), segment).isEmpty())
            state.SkipWithError("GetDataRange failed");
        handleSeconds += Seconds(start);
        start = Clock::now();
        std::memcpy(copy.data(), trace.samples.data(), trace.samples.size() * sizeof(int16_t));
        benchmark::DoNotOptimize(copy.data());
        referenceSeconds += Seconds(start);
    }
    Report(state, handleSeconds, referenceSeconds, "ratio_to_memcpy");
}

void BM_VoltsRange(benchmark::State& state)
{
    StoredTrace& trace = Trace();
    std::vector<double> buffer(sampleCount);
    std::vector<double> volts(sampleCount);
    IC_SegmentDescriptor segment{};
    const TraceMetaData& m = trace.metadata;
    double handleSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!trace.handle->GetDataRange(0, 0, sampleCount - 1, false, buffer.data(), segment).isEmpty())
            state.SkipWithError("GetDataRange failed");
        handleSeconds += Seconds(start);
        start = Clock::now();
        const double c = m.gain * m.scaleFactor * m.scale2ndFactor * m.attenuation;
        const double d = m.offset * m.scaleFactor * m.scale2ndFactor * m.attenuation + m.scaleOffset;
        for (int32_t k = 0; k < sampleCount; ++k)
            volts[size_t(k)] = trace.samples[size_t(k)] * c + d;
        benchmark::DoNotOptimize(volts.data());
        referenceSeconds += Seconds(start);
    }
    Report(state, handleSeconds, referenceSeconds, "ratio_to_conversion");
}

void BM_Envelope(benchmark::State& state)
{
    StoredTrace& trace = Trace();
    std::vector<int16_t> pairs(2 * intervals);
    std::vector<int16_t> reference(2 * intervals);
    IC_SegmentDescriptor segment{};
    double handleSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!trace.handle->GetEnvelope(0, trace.boundaries.data(), intervals + 1, true, pairs.data(), segment)
                 .isEmpty())
            state.SkipWithError("GetEnvelope failed");
        handleSeconds += Seconds(start);
        start = Clock::now();
        for (int32_t i = 0; i < intervals; ++i) {
            const auto first = trace.samples.begin() + trace.boundaries[size_t(i)];
            const auto last = trace.samples.begin() + trace.boundaries[size_t(i) + 1] + 1;
            const auto [low, high] = std::minmax_element(first, last);
            reference[size_t(2 * i)] = *low;
            reference[size_t(2 * i + 1)] = *high;
        }
        benchmark::DoNotOptimize(reference.data());
        referenceSeconds += Seconds(start);
    }
    Report(state, handleSeconds, referenceSeconds, "ratio_to_minmax");
}

} // namespace

BENCHMARK(BM_RawRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoltsRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Envelope)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
