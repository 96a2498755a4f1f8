// A standard waveform read of one channel through the TOR866 memory
// controller of the test sync-bus-2 family's simulated board
// (TRcBoardZkbus2::ReadArray: the controllers' readout preparation, the
// port read of the simulated module) in bytes per second of the caller's
// array, beside a memcpy of the same number of bytes timed in the same
// iterations ("memcpys": how many copies one read costs). Baseline: memcpy
// between two buffers each placed at a page boundary plus one cache line,
// as the library's buffers are, from a warm source; the caller's array is
// placed alike.
#include "MvBenchPlacedBuffer.h"
#include "TRcChanConf.h"
#include "TestSb2Board.h"
#include "TestSb2Rig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

void BM_ReadArray(benchmark::State& state)
{
    const auto samples = static_cast<int32_t>(state.range(0));
    TestSb2Rig rig;
    if (samples <= 0 || rig.Open().GetSeverity() > 1) {
        state.SkipWithError("the simulated board did not open");
        return;
    }
    state.SetLabel("baseline: placed memcpy");
    const auto bytes = static_cast<size_t>(samples);
    // Room for the alignment and the words a native transfer rounds up to.
    MvBenchPlacedBuffer data(bytes + 64, 0);
    const MvBenchPlacedBuffer source(bytes, 1);
    MvBenchPlacedBuffer copy(bytes, 0);
    const TRcChanConf conf;
    const TRcChanDesc& channel = rig.board->GetChanDesc(1);
    double readSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        int8_t* first = nullptr;
        const DDrStatus read = rig.board->ReadArray(0, 0, channel, conf, 0, 0, samples, 8, data.As<int8_t>(),
                                                    0, &first, nullptr);
        benchmark::DoNotOptimize(data.Data());
        const auto middle = Clock::now();
        std::memcpy(copy.Data(), source.Data(), bytes);
        benchmark::DoNotOptimize(copy.Data());
        benchmark::ClobberMemory();
        if (read.GetSeverity() > 1 || first == nullptr) {
            state.SkipWithError("the read failed");
            return;
        }
        readSeconds += std::chrono::duration<double>(middle - start).count();
        copySeconds += std::chrono::duration<double>(Clock::now() - middle).count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * samples);
    state.counters["memcpys"] = copySeconds > 0.0 ? readSeconds / copySeconds : 0.0;
}
BENCHMARK(BM_ReadArray)->Arg(4096)->Arg(1 << 16)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
