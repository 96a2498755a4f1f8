#include "MvBenchLoadCost.h"

#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"
#include "TestKX823BoardRig.h"

#include <time.h>

namespace {

// The calling thread's CPU time, nanosecond resolution.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

} // namespace

MvBenchLoadCost::MvBenchLoadCost(TestKX823Module& sim, HW_Control* control)
    : m_sim(sim), m_scratch(std::make_unique<HW_Reg32BitWO>(control, "Bench Scratch", 0xA9C))
{
    m_sim.record = false;
}

MvBenchLoadCost::~MvBenchLoadCost() = default;

bool MvBenchLoadCost::RawList(uint64_t writes)
{
    HW_ListExec list("Bench Raw");
    for (uint64_t write = 0; write < writes; ++write) {
        ::Write(list, *m_scratch, static_cast<uint32_t>(write));
    }
    return list.Execute(m_sim).GetSeverity() <= 1;
}

void MvBenchLoadCost::Run(benchmark::State& state, const std::function<bool()>& load)
{
    double loadCpu = 0.0;
    double rawCpu = 0.0;
    uint64_t operations = 0;
    for (auto _ : state) {
        const uint64_t before = m_sim.writes;
        const double loadStart = CpuSeconds();
        const bool loaded = load();
        const double loadEnd = CpuSeconds();
        const uint64_t writes = m_sim.writes - before;
        const bool raw = RawList(writes);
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
