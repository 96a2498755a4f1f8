// One state poll of the GUI client's system configuration over a simulated
// KX823 and JR596 on the in-process server (the "InstrumentsState" request,
// the cut and parse of its reply, each state handed to its instrument's
// record, the read-only flush), beside the bare server proxy's
// "InstrumentsState" request for the same instruments, timed in the same
// iteration. The ratio reported is the median of the poll's time over the
// bare request's.
#include <benchmark/benchmark.h>

#include "IC_IServer.h"
#include "MvBenchGuiSystem.h"
#include "MvBenchServerMain.h"
#include "SC_SystemConfiguration.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_StatePoll(benchmark::State& state)
{
    SC_SystemConfiguration& system = MvBenchGuiSystem();
    if (system.InstrumentCount() != 2) {
        state.SkipWithError("the simulated instruments are missing");
        return;
    }
    IC_IServer bare{IC_ServerIdentity()};
    bare.Connect();
    std::vector<double> ratios;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        system.UpdateInstrumentStates();
        const Clock::time_point polled = Clock::now();
        benchmark::DoNotOptimize(bare.InstrumentsState(QStringList()));
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(Seconds(start, polled));
        bareSeconds += Seconds(polled, end);
        ratios.push_back(Seconds(start, polled) / std::max(Seconds(polled, end), 1e-9));
    }
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                     ratios.end());
    state.counters["bare_us"] =
        benchmark::Counter(bareSeconds * 1e6 / static_cast<double>(state.iterations()));
    state.counters["poll_over_bare"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
    state.counters["instruments"] = system.InstrumentCount();
}
BENCHMARK(BM_StatePoll)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}
