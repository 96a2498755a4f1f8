// The second-generation generator's waveform write: 8-bit samples packed
// four a word and sent as fixed-address block writes to a module that takes
// them, in samples per second, beside a memory copy of the same bytes from
// a cold source timed in the same iterations.
#include <benchmark/benchmark.h>

#include "AWgBoardNF86x.h"
#include "AWgFamily.h"
#include "DDrStatus.h"
#include "TestKX823BoardRig.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// A source larger than the last-level caches, read at a moving offset so
// that every copy starts cold.
constexpr size_t ColdBytes = size_t{256} << 20;

std::unique_ptr<TRcBoardKX823> MakeGenBoard(DDrDevice& device, const UTlIniFile& ini, const DDrGeoMap& map)
{
    return std::make_unique<AWgBoardNF86x>(device, ini, map);
}

void BM_WriteArray(benchmark::State& state)
{
    AWgFamily::Register();
    TestKX823BoardRig rig("NF866", {}, 0, &MakeGenBoard);
    auto& board = dynamic_cast<AWgBoardNF86x&>(*rig.board);
    rig.sim->record = false;
    rig.sim->servesBlockWrites = true;
    const auto samples = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> wave(samples);
    for (size_t i = 0; i < samples; ++i) {
        wave[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<char> cold(std::max(ColdBytes, 2 * samples), 1);
    std::vector<char> copy(samples);
    size_t offset = 0;
    double writeSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        const auto writeStart = std::chrono::steady_clock::now();
        const DDrStatus status = board.WriteArray(0, 0, 0, static_cast<int64_t>(samples), 8, wave.data());
        const auto copyStart = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), cold.data() + offset, samples);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        const auto copyEnd = std::chrono::steady_clock::now();
        offset = (offset + samples) % (cold.size() - samples + 1);
        if (status.GetSeverity() > 1) {
            state.SkipWithError("the waveform write failed");
            return;
        }
        writeSeconds += SecondsSince(writeStart, copyStart);
        copySeconds += SecondsSince(copyStart, copyEnd);
        state.SetIterationTime(SecondsSince(writeStart, copyStart));
    }
    const double written = static_cast<double>(state.iterations()) * static_cast<double>(samples);
    state.SetItemsProcessed(static_cast<int64_t>(written));
    state.SetBytesProcessed(static_cast<int64_t>(written));
    state.counters["samples_per_s"] = written / writeSeconds;
    state.counters["write_to_memcpy"] = writeSeconds / copySeconds;
}
BENCHMARK(BM_WriteArray)->UseManualTime()->Arg(1 << 20)->Arg(16 << 20);

} // namespace

BENCHMARK_MAIN();
