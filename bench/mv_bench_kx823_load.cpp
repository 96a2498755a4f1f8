// Loading a setup on a simulated KX823 board: the register operations and
// the CPU time of a full load (every part codes the setup and "FullSetup"
// goes out) and of a partial reload ("ReloadSetup" with the start), each
// beside the same number of register writes sent as one plain list on the
// same device, timed in the same iterations. The ratio tells what the
// coding and the named lists cost over the bare transfer.
#include <benchmark/benchmark.h>

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"
#include "TRcBoardKX823.h"
#include "TestKX823BoardRig.h"

#include <time.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A KX823 on a module that neither sleeps nor writes its accesses down,
// and a register of its own for the reference list.
struct LoadRig : TestKX823BoardRig
{
    LoadRig() : scratch(std::make_unique<HW_Reg32BitWO>(board->GetHW_Control(), "Bench Scratch", 0xA9C))
    {
        sim->record = false;
    }

    bool Full() { return LoadFull().GetSeverity() <= 1; }
    bool Reload() { return board->LoadPartialAndStart(setup->acq).GetSeverity() <= 1; }
    // The reference: that many register writes as one plain list.
    bool RawList(uint64_t writes)
    {
        HW_ListExec list("Bench Raw");
        for (uint64_t write = 0; write < writes; ++write) {
            ::Write(list, *scratch, static_cast<uint32_t>(write));
        }
        return list.Execute(*sim).GetSeverity() <= 1;
    }

    std::unique_ptr<HW_Reg32BitWO> scratch;
};

// The calling thread's CPU time, nanosecond resolution.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void RunLoad(benchmark::State& state, const std::function<bool(LoadRig&)>& load)
{
    LoadRig rig;
    if (!rig.Full()) {
        state.SkipWithError("the first full load failed");
        return;
    }
    double loadCpu = 0.0;
    double rawCpu = 0.0;
    uint64_t operations = 0;
    for (auto _ : state) {
        const uint64_t before = rig.sim->writes;
        const double loadStart = CpuSeconds();
        const bool loaded = load(rig);
        const double loadEnd = CpuSeconds();
        const uint64_t writes = rig.sim->writes - before;
        const bool raw = rig.RawList(writes);
        const double rawEnd = CpuSeconds();
        if (!loaded || !raw) {
            state.SkipWithError("a load failed");
            return;
        }
        loadCpu += loadEnd - loadStart;
        rawCpu += rawEnd - loadEnd;
        operations += writes;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["register_ops_per_load"] = static_cast<double>(operations) / iterations;
    state.counters["cpu_us_per_load"] = 1e6 * loadCpu / iterations;
    state.counters["cpu_us_raw_list"] = 1e6 * rawCpu / iterations;
    state.counters["load_to_raw_list"] = rawCpu > 0.0 ? loadCpu / rawCpu : 0.0;
}

void BM_FullLoad(benchmark::State& state)
{
    RunLoad(state, [](LoadRig& rig) { return rig.Full(); });
}
BENCHMARK(BM_FullLoad);

void BM_PartialReload(benchmark::State& state)
{
    RunLoad(state, [](LoadRig& rig) { return rig.Reload(); });
}
BENCHMARK(BM_PartialReload);

} // namespace

BENCHMARK_MAIN();
