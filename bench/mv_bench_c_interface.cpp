// Cost of one exported call on an idle instrument: Morvn_getNbrChannels with
// the log off, the whole C entry (call line, look-up, API lock, suspension
// test, argument test, operation, status line, release).
//
// The reference is what the call cannot do without: an uncontended lock and
// unlock around the same virtual call, one row with a recursive mutex (the
// kind the API lock is) and one with a plain std::mutex. Each iteration
// runs a batch of calls and a batch of references, timed apart in the same
// loop; "ratio_to_lock_and_call" is their quotient (the goal is at most 3
// against the recursive one). Both run in a process that has had a second
// thread, as a caller's has.
#include "DDrInstr.h"
#include "DDrManager.h"
#include "MvBenchLockedCall.h"
#include "MvDrvGeneric.h"
#include "TestFamilies.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

constexpr int Batch = 256;

template <typename Mutex> void BM_ExportedCall(benchmark::State& state)
{
    state.SetLabel(MvBenchLockedCallLabel<Mutex>());
    // glibc leaves the bus lock out of its mutexes while a process has never
    // had a second thread; a threaded caller always pays it.
    std::thread second([] {});
    second.join();
    const TestFamilies families;
    Morvn_setAttributeLong(0, 0, "logApiEnabled", 0);
    ViSession handle = 0;
    if (Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,cal=0,nosleep=1", &handle) != 0) {
        state.SkipWithError("the simulated module did not open");
        return;
    }
    DDrInstr* const instrument = DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(handle));
    Mutex mutex;
    std::chrono::duration<double> calls{0};
    std::chrono::duration<double> references{0};
    ViInt32 channels = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < Batch; ++call) {
            benchmark::DoNotOptimize(Morvn_getNbrChannels(handle, &channels));
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int call = 0; call < Batch; ++call) {
            MvBenchLockedCall(mutex, instrument);
        }
        calls += middle - start;
        references += std::chrono::steady_clock::now() - middle;
    }
    Morvn_closeAll();
    const double count = static_cast<double>(state.iterations()) * Batch;
    state.SetItemsProcessed(static_cast<int64_t>(count));
    state.counters["call_ns"] = count > 0 ? calls.count() * 1e9 / count : 0.0;
    state.counters["lock_and_call_ns"] = count > 0 ? references.count() * 1e9 / count : 0.0;
    state.counters["ratio_to_lock_and_call"] =
        references.count() > 0 ? calls.count() / references.count() : 0.0;
}

} // namespace

BENCHMARK_TEMPLATE(BM_ExportedCall, std::recursive_mutex);
BENCHMARK_TEMPLATE(BM_ExportedCall, std::mutex);

BENCHMARK_MAIN();
