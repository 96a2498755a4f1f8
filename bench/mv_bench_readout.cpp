// The digitizer readout into a caller's array: a standard read of one
// segment and a sequence read that unwraps every segment, each beside a
// memcpy of the same bytes from a source as cold as the module memory the
// board reader copies from ("memcpys", 1 = as costly as the copy); and the
// conversion to volts (ExpandToReal64) beside a plain loop that scales the
// same integers ("loops").
#include "TRcBoardRead.h"
#include "TestRcReadout.h"
#include "TRcSqnceAddress.h"
#include "TRcWformAddress.h"
#include "UTlAttrList.h"
#include "UTlIniFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The memory the rig's descriptor offers.
constexpr int32_t SegmentSamples = 1 << 14;
constexpr int32_t Segments = 8;
// Larger than the last-level cache: every pass reads memory.
constexpr size_t ColdBytes = size_t{256} << 20;

// A board reader that copies from a large source, moving through it so
// that every read starts cold.
class ColdReader : public TRcBoardRead
{
public:
    ColdReader(UTlAttrList& list, const UTlIniFile& ini) : TRcBoardRead(list, ini), m_memory(ColdBytes, 1) {}

    DDrStatus GetNbrAcquiredSegments(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                     int32_t* count) override
    {
        *count = Segments;
        return DDrStatus();
    }
    int32_t GetNbrBytesInSegmentImage(const TRcInstrSetup&, const TRcChanDesc&, const MvReadDataMode&,
                                      const MvReadType&) override
    {
        return SegmentSamples;
    }
    DDrStatus ReadDescStd(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t, int32_t segment,
                          TRcWformAddress& address) override
    {
        address.m_valid = true;
        address.m_segment = segment;
        return DDrStatus();
    }
    DDrStatus ReadDescSeq(const TRcInstrSetup&, const TRcInstrStateMachine&, int32_t,
                          TRcSqnceAddress& address) override
    {
        address.Reserve(Segments);
        address.Clear(Segments);
        address.GetStartIndices()[1] = SegmentSamples / 3;
        address.SetValid();
        return DDrStatus();
    }
    DDrStatus ReadSingleSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                                const TRcChanConf&, MvReadDataMode, MvReadType, int32_t, int32_t, int64_t,
                                int64_t nbrSamples, TRcWformAddress&, void* data, uint32_t,
                                int8_t** dataPointer, TRcReadDataTimer&) override
    {
        std::memcpy(data, Next(static_cast<size_t>(nbrSamples)), static_cast<size_t>(nbrSamples));
        *dataPointer = static_cast<int8_t*>(data);
        return DDrStatus();
    }
    DDrStatus ReadMultiSegment(const TRcInstrSetup&, const TRcInstrStateMachine&, const TRcChanDesc&,
                               const TRcChanConf&, MvReadDataMode, MvReadType, int32_t, uint32_t,
                               uint32_t segments, TRcSqnceAddress&, void* data, uint32_t,
                               int8_t** dataPointer, TRcReadDataTimer&) override
    {
        const size_t bytes = size_t{segments} * SegmentSamples;
        std::memcpy(data, Next(bytes), bytes);
        *dataPointer = static_cast<int8_t*>(data);
        return DDrStatus();
    }

    // The next cold block of that many bytes.
    const int8_t* Next(size_t bytes)
    {
        if (m_offset + bytes > m_memory.size()) {
            m_offset = 0;
        }
        const int8_t* block = m_memory.data() + m_offset;
        m_offset += bytes;
        return block;
    }

private:
    std::vector<int8_t> m_memory;
    size_t m_offset = 0;
};

double SecondsOf(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void RunReads(benchmark::State& state, MvReadDataMode mode, int32_t segments, size_t arrayBytes)
{
    TestRcReadout readout(SegmentSamples, Segments);
    ColdReader reader(readout.list, readout.ini);
    readout.UseReader(reader);
    std::vector<int8_t> data(arrayBytes);
    std::vector<int8_t> reference(arrayBytes);
    MvReadParameters request = TestRcReadout::Request(ReadInt8, mode, segments, SegmentSamples);
    request.dataArraySize = static_cast<int32_t>(arrayBytes);
    const size_t copied = size_t{static_cast<uint32_t>(segments)} * SegmentSamples;
    double referenceSeconds = 0.0;
    double readSeconds = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::memcpy(reference.data(), reader.Next(copied), copied);
        benchmark::DoNotOptimize(reference.data());
        referenceSeconds += SecondsOf(start);
        start = Clock::now();
        // Every read asks for its descriptors again, as after a new start.
        readout.wform.Invalidate();
        readout.sqnce.Invalidate();
        MvDataDescriptor descriptor;
        const DDrStatus status = readout.Read(request, data.data(), &descriptor, nullptr);
        benchmark::DoNotOptimize(data.data());
        readSeconds += SecondsOf(start);
        if (status.GetCode() != 0 || descriptor.nbrReturnedSamples != SegmentSamples) {
            state.SkipWithError("the read failed or was adapted");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * copied));
    state.counters["memcpys"] = referenceSeconds > 0.0 ? readSeconds / referenceSeconds : 0.0;
    state.counters["memcpy_GBps"] =
        referenceSeconds > 0.0 ? static_cast<double>(state.iterations() * copied) / referenceSeconds / 1e9
                               : 0.0;
}

void BM_StandardRead(benchmark::State& state)
{
    RunReads(state, ReadModeStdW, 1, size_t{SegmentSamples} + 32);
}
BENCHMARK(BM_StandardRead)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_SequenceRead(benchmark::State& state)
{
    RunReads(state, ReadModeSeqW, Segments, size_t{SegmentSamples} * (Segments + 1));
}
BENCHMARK(BM_SequenceRead)->UseRealTime()->Unit(benchmark::kMicrosecond);

// range(1) 1: in place, the raw samples at the start of the array the
// volts fill, as a sequence read leaves them; 0: into another array.
void BM_ExpandToReal64(benchmark::State& state)
{
    const auto count = static_cast<uint32_t>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    std::vector<int16_t> raw(count);
    for (uint32_t i = 0; i < count; ++i) {
        raw[i] = static_cast<int16_t>(i * 7);
    }
    std::vector<double> volts(count);
    std::vector<double> reference(count);
    double referenceSeconds = 0.0;
    double expandSeconds = 0.0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (uint32_t i = 0; i < count; ++i) {
            reference[i] = 0.001 * raw[i] - 0.5;
        }
        benchmark::DoNotOptimize(reference.data());
        referenceSeconds += SecondsOf(start);
        const void* source = raw.data();
        if (inPlace) {
            std::memcpy(volts.data(), raw.data(), size_t{count} * sizeof(int16_t));
            source = volts.data();
        }
        start = Clock::now();
        TRcInstrRead::ExpandToReal64(source, volts.data(), 0.001, 0.5, count, 12, true);
        benchmark::DoNotOptimize(volts.data());
        expandSeconds += SecondsOf(start);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["loops"] = referenceSeconds > 0.0 ? expandSeconds / referenceSeconds : 0.0;
}
BENCHMARK(BM_ExpandToReal64)->ArgsProduct({{1 << 10, 1 << 20}, {0, 1}})->UseRealTime();

} // namespace

BENCHMARK_MAIN();
