// Cost of the frame every exported instrument function runs around its one
// virtual operation: the call line (logging off), the look-up of the handle,
// the API lock, the operation, the status line and the release. The
// operation is trivial, so the frame is all that is measured.
//
// The reference is what a frame cannot do without: an uncontended lock and
// unlock around the same virtual call, one row with a recursive mutex (the
// kind the API lock is) and one with a plain std::mutex. Each iteration runs
// a batch of frames and a batch of references, timed apart in the same
// loop, and "ratio_to_lock_and_call" is their quotient (the goal is at most
// 3 against the recursive one). Both run in a process that has had a
// second thread, as a caller's has.
#include "DDrInstr.h"
#include "DDrLog.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"
#include "MvBenchLockedCall.h"
#include "TestFamilies.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

constexpr int Batch = 256;

int32_t OpenSimulated(const TestFamilies&)
{
    uint32_t handle = 0;
    DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, "PCI::KX823", 0, "simulate=1,cal=0,nosleep=1", &handle);
    return static_cast<int32_t>(handle);
}

int32_t CallThroughFrame(int32_t handle)
{
    DDrLogApi(handle, "Morvn_getNbrChannels(0x%x, %p)\n", static_cast<uint32_t>(handle),
              static_cast<void*>(nullptr));
    const LockedInstrumentPtrT<DDrInstr> instrument(handle);
    if (!instrument) {
        return DDrStatus(VI_ERROR_PARAMETER1).DDrLogApi_status();
    }
    benchmark::DoNotOptimize(instrument->MvDrv_getNumberOfChannels());
    return DDrStatus().DDrLogApi_status();
}

template <typename Mutex> void BM_CallFrame(benchmark::State& state)
{
    state.SetLabel(MvBenchLockedCallLabel<Mutex>());
    // As in every program that calls the library from more than one thread:
    // glibc leaves the bus lock out of its mutexes while a process has never
    // had a second thread, which would make the reference a lock that no
    // threaded caller gets (and the frame's own atomics never lose it).
    std::thread second([] {});
    second.join();
    const TestFamilies families;
    const int32_t handle = OpenSimulated(families);
    DDrInstr* const instrument = DDrMgr()->GetUnlockedDDrP(handle);
    Mutex mutex;
    std::chrono::duration<double> frames{0};
    std::chrono::duration<double> references{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < Batch; ++call) {
            benchmark::DoNotOptimize(CallThroughFrame(handle));
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int call = 0; call < Batch; ++call) {
            MvBenchLockedCall(mutex, instrument);
        }
        frames += middle - start;
        references += std::chrono::steady_clock::now() - middle;
    }
    const double calls = static_cast<double>(state.iterations()) * Batch;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["frame_ns"] = calls > 0 ? frames.count() * 1e9 / calls : 0.0;
    state.counters["lock_and_call_ns"] = calls > 0 ? references.count() * 1e9 / calls : 0.0;
    state.counters["ratio_to_lock_and_call"] =
        references.count() > 0 ? frames.count() / references.count() : 0.0;
}

} // namespace

BENCHMARK_TEMPLATE(BM_CallFrame, std::recursive_mutex);
BENCHMARK_TEMPLATE(BM_CallFrame, std::mutex);

BENCHMARK_MAIN();
