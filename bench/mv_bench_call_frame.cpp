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
#include "TestFamilies.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace {

int32_t OpenSimulated(TestFamilies const&)
{
    uint32_t handle = 0;
    DDrMgr()->InitDDr(DDrInstrList::InterfaceGeneric, "PCI::KX823", 0, "simulate=1,cal=0,nosleep=1", &handle);
    return static_cast<int32_t>(handle);
}

int32_t CallThroughFrame(int32_t handle)
{
    DDrLogApi(handle, "Morvn_getNbrChannels(0x%x, %p)\n", static_cast<uint32_t>(handle),
              static_cast<void*>(nullptr));
    LockedInstrumentPtrT<DDrInstr> const instrument(handle);
    if (!instrument) {
        return DDrStatus(VI_ERROR_PARAMETER1).DDrLogApi_status();
    }
    benchmark::DoNotOptimize(instrument->MvDrv_getNumberOfChannels());
    return DDrStatus().DDrLogApi_status();
}

// Seconds per plain virtual call of the operation, measured once.
double VirtualCallSeconds(DDrInstr* instrument)
{
    static const double seconds = [instrument] {
        constexpr int Rounds = 2000000;
        auto const start = std::chrono::steady_clock::now();
        for (int round = 0; round < Rounds; ++round) {
            DDrInstr* volatile target = instrument;
            benchmark::DoNotOptimize(target->MvDrv_getNumberOfChannels());
        }
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / Rounds;
    }();
    return seconds;
}

// Times the benchmark loop of one run, to set it beside the plain call.
class RelativeCost
{
public:
    RelativeCost(benchmark::State& state, DDrInstr* instrument)
        : m_state(state), m_instrument(instrument), m_start(std::chrono::steady_clock::now())
    {}

    ~RelativeCost()
    {
        std::chrono::duration<double> const elapsed = std::chrono::steady_clock::now() - m_start;
        double const iterations = static_cast<double>(m_state.iterations());
        m_state.SetItemsProcessed(m_state.iterations());
        m_state.counters["virtual_calls"] =
            iterations > 0.0 ? elapsed.count() / (iterations * VirtualCallSeconds(m_instrument)) : 0.0;
    }

private:
    benchmark::State& m_state;
    DDrInstr* m_instrument;
    std::chrono::steady_clock::time_point m_start;
};

void BM_CallFrame(benchmark::State& state)
{
    TestFamilies const families;
    int32_t const handle = OpenSimulated(families);
    DDrInstr* const instrument = DDrMgr()->GetUnlockedDDrP(handle);
    VirtualCallSeconds(instrument);
    RelativeCost const cost(state, instrument);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CallThroughFrame(handle));
    }
}

void BM_PlainVirtualCall(benchmark::State& state)
{
    TestFamilies const families;
    int32_t const handle = OpenSimulated(families);
    DDrInstr* const instrument = DDrMgr()->GetUnlockedDDrP(handle);
    VirtualCallSeconds(instrument);
    RelativeCost const cost(state, instrument);
    for (auto _ : state) {
        DDrInstr* volatile target = instrument;
        benchmark::DoNotOptimize(target->MvDrv_getNumberOfChannels());
    }
}

} // namespace

BENCHMARK(BM_CallFrame);
BENCHMARK(BM_PlainVirtualCall);

BENCHMARK_MAIN();
