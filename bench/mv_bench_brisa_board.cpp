// The Brisa board on the modelled module behind the kernel module's
// stand-in: a sequence read of the digitizer mode through the board
// (channel check, TOR166 and timebase preparation, the firmware's indirect
// buffer) and an averaged block through the board read-out, in bytes per
// second beside a memcpy of the same bytes from a source evicted from every
// cache, timed in the same iterations; and the
// calling thread's CPU time of a full load beside a partial reload and
// start of the same setup, in the same iterations.
#include <benchmark/benchmark.h>

#include "MvBenchStreamRead.h"
#include "TRcAcqSetup.h"
#include "TRcBoardBrisa.h"
#include "TRcBoardReadBrisa.h"
#include "TRcChanConf.h"
#include "TRcInstrStateMachine.h"
#include "TRcChanDesc.h"
#include "TRcInstrSetup.h"
#include "TRcReadDataTimer.h"
#include "TestBrisaBoardRig.h"

#include <ctime>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t SequenceBuffer = 1;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A board made and initialised, its module no longer writing its writes
// down; false when that failed.
bool Ready(TestBrisaBoardRig& rig)
{
    rig.logic.record = false;
    return rig.opened.GetSeverity() < 2 && rig.created.GetSeverity() < 2 && rig.Init().GetSeverity() < 2;
}

// Streams the words of a firmware buffer that `read` moves, against the
// copy: the buffer holds twice the words of a ramp, and the first word a
// probe reads tells where the read starts in it.
void ReadBufferAgainstCopy(benchmark::State& state, TestBrisaBoardRig& rig, uint32_t bufferId,
                           const std::function<bool(uint32_t* destination, uint32_t count)>& read)
{
    const auto words = static_cast<uint32_t>(state.range(0) / 4);
    std::vector<uint32_t>& buffer = rig.logic.buffers[bufferId];
    buffer.resize(2 * static_cast<size_t>(words));
    std::iota(buffer.begin(), buffer.end(), 0u);
    std::vector<uint32_t> probe(2);
    if (!read(probe.data(), 2) || probe[0] + words > buffer.size()) {
        state.SkipWithError("the read failed");
        return;
    }
    const uint32_t first = probe[0];
    MvBenchReadAgainstCopy(state, {[&](uint32_t, uint32_t count) {
                                       const uint32_t* const source = buffer.data() + first;
                                       MvBenchEvictFromCaches(source, 4ull * count);
                                       return source;
                                   },
                                   read, words});
}

void BM_ReadSequence(benchmark::State& state)
{
    TestBrisaBoardRig rig;
    if (!Ready(rig)) {
        state.SkipWithError("the board was not made");
        return;
    }
    TRcBoardBrisa& board = *rig.board;
    const TRcChanDesc& channel = *board.GetDigChanDesc(0);
    const auto read = [&](uint32_t* destination, uint32_t count) {
        TRcReadDataTimer timer;
        return board.ReadSequence(MvReadType{}, 0, channel, 0, count, destination, timer).GetSeverity() < 2;
    };
    ReadBufferAgainstCopy(state, rig, SequenceBuffer, read);
}
BENCHMARK(BM_ReadSequence)->UseManualTime()->Arg(1 << 20);

// An averaged block of 32-bit words (read type 2) from the firmware's
// average buffer, through the board read-out.
void BM_ReadAverage(benchmark::State& state)
{
    TestBrisaBoardRig rig;
    if (!Ready(rig) || rig.board->GetBoardRead() == nullptr) {
        state.SkipWithError("the board was not made");
        return;
    }
    TRcBoardReadBrisa& reader = *rig.board->GetBoardRead();
    const TRcChanDesc& channel = *rig.board->GetDigChanDesc(0);
    const TRcInstrStateMachine stateMachine;
    const TRcChanConf conf{};
    const auto read = [&](uint32_t* destination, uint32_t count) {
        int8_t* first = nullptr;
        return reader.ReadAverage(*rig.setup, stateMachine, channel, conf, MvReadDataMode{2}, MvReadType{2},
                                  0, 0, 0, count, destination, 4 * static_cast<int64_t>(count), &first,
                                  nullptr)
                       .GetSeverity() < 2 &&
               first == reinterpret_cast<int8_t*>(destination);
    };
    ReadBufferAgainstCopy(state, rig, TRcBoardReadBrisa::BufferAverage, read);
}
BENCHMARK(BM_ReadAverage)->UseManualTime()->Arg(1 << 20);

// The full load codes every part and executes "FullSetup"; the partial
// reload codes the TOR166, the averager and the timebase and starts.
void BM_FullLoadAgainstPartialReload(benchmark::State& state)
{
    TestBrisaBoardRig rig;
    if (!Ready(rig) || rig.LoadFull().GetSeverity() > 1) {
        state.SkipWithError("the board was not made or its first full load failed");
        return;
    }
    double fullSeconds = 0.0;
    double partialSeconds = 0.0;
    for (auto _ : state) {
        const double fullStart = ThreadCpuSeconds();
        const bool full = rig.LoadFull().GetSeverity() < 2;
        const double partialStart = ThreadCpuSeconds();
        const bool partial = rig.board->LoadPartialAndStart(rig.setup->GetAcqSetup()).GetSeverity() < 2;
        const double end = ThreadCpuSeconds();
        if (!full || !partial) {
            state.SkipWithError("a load failed");
            return;
        }
        fullSeconds += partialStart - fullStart;
        partialSeconds += end - partialStart;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["full_cpu_us"] = 1e6 * fullSeconds / iterations;
    state.counters["partial_cpu_us"] = 1e6 * partialSeconds / iterations;
    state.counters["full_to_partial"] = partialSeconds > 0.0 ? fullSeconds / partialSeconds : 0.0;
}
BENCHMARK(BM_FullLoadAgainstPartialReload)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
