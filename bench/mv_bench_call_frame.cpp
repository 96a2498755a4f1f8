// Cost of the frame every exported instrument function runs around its one
// virtual operation: the call line (logging off), the manager, the look-up
// under the init mutex, the API lock, the operation, the status line and the
// release. The operation is trivial, so the frame is all that is measured.
// Every result also reports its cost in plain virtual calls of the same
// operation measured in the same run ("virtual_calls", 1 = as costly).
#include "DDrInstr.h"
#include "DDrLog.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"
#include "MvBenchRelativeCost.h"
#include "TestFamilies.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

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

void PlainVirtualCall(DDrInstr* instrument)
{
    DDrInstr* volatile target = instrument;
    benchmark::DoNotOptimize(target->MvDrv_getNumberOfChannels());
}

// Seconds per plain virtual call of the operation, measured once.
double VirtualCallSeconds(DDrInstr* instrument)
{
    static const double seconds = [instrument] {
        constexpr int Rounds = 2000000;
        auto const start = std::chrono::steady_clock::now();
        for (int round = 0; round < Rounds; ++round) {
            PlainVirtualCall(instrument);
        }
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / Rounds;
    }();
    return seconds;
}

// Runs the operation once per iteration on an opened simulated instrument,
// beside the plain virtual call measured before the timing starts.
template <typename Operation> void RunBesideVirtualCall(benchmark::State& state, Operation operation)
{
    const TestFamilies families;
    const int32_t handle = OpenSimulated(families);
    DDrInstr* const instrument = DDrMgr()->GetUnlockedDDrP(handle);
    const MvBenchRelativeCost cost(state, "virtual_calls", VirtualCallSeconds(instrument));
    for (auto _ : state) {
        operation(handle, instrument);
    }
}

void BM_CallFrame(benchmark::State& state)
{
    RunBesideVirtualCall(
        state, [](int32_t handle, DDrInstr*) { benchmark::DoNotOptimize(CallThroughFrame(handle)); });
}

void BM_PlainVirtualCall(benchmark::State& state)
{
    RunBesideVirtualCall(state, [](int32_t, DDrInstr* instrument) { PlainVirtualCall(instrument); });
}

} // namespace

BENCHMARK(BM_CallFrame);
BENCHMARK(BM_PlainVirtualCall);

BENCHMARK_MAIN();
