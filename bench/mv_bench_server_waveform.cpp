// The per-sample passes of the server's waveform arrays over one acquired
// slot of 16-bit samples: the extreme-value scan of the range status, the
// envelope of a trace reply and the persistence accumulation, each beside a
// plain min/max loop over the same samples timed in the same iteration (the
// least any pass over the samples costs). The ratio reported is the median
// of the iterations' ratios.
#include <benchmark/benchmark.h>

#include "IS_Waveform.h"
#include "MVP_LittleEndian.h"
#include "MVP_TraceDataReply.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t segments = 16;
constexpr int32_t samples = 65536;
constexpr int32_t envelopeIndexes = 1001;

// One slot of noisy 14-bit samples with its descriptor and headers.
class Slot
{
public:
    Slot()
        : m_dataSize(static_cast<uint64_t>(segments) * samples * 2),
          m_buffer(480 + m_dataSize + 16 * segments),
          m_waveform(QStringLiteral("CHS::1::ch1"), m_buffer.data(), m_buffer.data(), m_dataSize,
                     16 * segments, 480, Template().data(), 14, 1, nullptr)
    {
        m_waveform.Allocate(samples, 2, segments, 16, 0);
        std::mt19937 generator(2026u);
        std::uniform_int_distribution<int32_t> noise(-8000, 8000);
        auto* data = reinterpret_cast<int16_t*>(m_waveform.Data(0, 0));
        for (int64_t i = 0; i < static_cast<int64_t>(segments) * samples; ++i) {
            data[i] = static_cast<int16_t>(noise(generator));
        }
    }

    IS_Waveform& Waveform() { return m_waveform; }
    const int16_t* Samples() { return reinterpret_cast<const int16_t*>(m_waveform.Data(0, 0)); }

private:
    static MVP_TraceDataReply::TraceMetaData::Image Template()
    {
        MVP_TraceDataReply::TraceMetaData meta = {};
        meta.nbrSegments = segments;
        meta.nbrSamples = samples;
        meta.sampleSize = 2;
        meta.samplingFrequency = 1e9;
        meta.gain = 1.0 / 32768.0;
        meta.attenuation = 1.0;
        meta.scaleFactor = 1.0;
        meta.scale2ndFactor = 1.0;
        MVP_TraceDataReply::TraceMetaData::Image image = {};
        meta.ToImage(image);
        return image;
    }

    uint64_t m_dataSize;
    std::vector<uint8_t> m_buffer;
    IS_Waveform m_waveform;
};

std::pair<int16_t, int16_t> PlainMinMax(const int16_t* data, int64_t count)
{
    int16_t low = std::numeric_limits<int16_t>::max();
    int16_t high = std::numeric_limits<int16_t>::min();
    for (int64_t i = 0; i < count; ++i) {
        low = std::min(low, data[i]);
        high = std::max(high, data[i]);
    }
    return {low, high};
}

double Seconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

template <typename Pass>
void RunAgainstMinMax(benchmark::State& state, Slot& slot, int64_t samplesPerPass, Pass pass)
{
    double passSeconds = 0.0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainMinMax(slot.Samples(), samplesPerPass));
        const auto scanned = std::chrono::steady_clock::now();
        pass();
        const auto done = std::chrono::steady_clock::now();
        passSeconds += Seconds(scanned, done);
        ratios.push_back(Seconds(scanned, done) / Seconds(start, scanned));
        state.SetIterationTime(Seconds(scanned, done));
    }
    const double total = static_cast<double>(state.iterations()) * static_cast<double>(samplesPerPass);
    state.SetItemsProcessed(static_cast<int64_t>(total));
    state.counters["ns_per_sample"] = passSeconds * 1e9 / total;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio_to_min_max"] = ratios[ratios.size() / 2];
}

void ExtremeScan(benchmark::State& state)
{
    Slot slot;
    RunAgainstMinMax(state, slot, int64_t{segments} * samples,
                     [&] { benchmark::DoNotOptimize(slot.Waveform().MaxRawValue(0)); });
}

void Envelope(benchmark::State& state)
{
    Slot slot;
    std::vector<int32_t> indexes(envelopeIndexes);
    for (int32_t j = 0; j < envelopeIndexes; ++j) {
        indexes[static_cast<size_t>(j)] =
            static_cast<int32_t>(static_cast<int64_t>(j) * (samples - 1) / (envelopeIndexes - 1));
    }
    std::vector<int16_t> out(2 * envelopeIndexes);
    RunAgainstMinMax(state, slot, samples, [&] {
        slot.Waveform().Envelope(0, 0, samples, indexes.data(), envelopeIndexes,
                                 reinterpret_cast<uint8_t*>(out.data()));
        benchmark::DoNotOptimize(out.data());
    });
}

void Persistence(benchmark::State& state)
{
    Slot slot;
    std::array<uint8_t, 48> part = {};
    MVP_LittleEndian::PutDouble(part.data(), 0.0);
    MVP_LittleEndian::PutDouble(part.data() + 8, samples * 1e-9 / 1000.0);
    MVP_LittleEndian::PutDouble(part.data() + 16, 0.5);
    MVP_LittleEndian::PutDouble(part.data() + 24, -1.0 / 256.0);
    MVP_LittleEndian::PutInt32(part.data() + 32, 0);
    MVP_LittleEndian::PutInt32(part.data() + 40, 1000);
    MVP_LittleEndian::PutInt32(part.data() + 44, 256);
    slot.Waveform().SetPersistenceParameters(part.data());
    slot.Waveform().ResetPersistence(false);
    RunAgainstMinMax(state, slot, int64_t{segments} * samples,
                     [&] { slot.Waveform().AccumulatePersistence(0); });
}

} // namespace

BENCHMARK(ExtremeScan)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Envelope)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Persistence)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
