#pragma once

#include "DDrStatus.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>

class HW_Control;
class HW_Reg32BitWO;
class TestKX823Module;

// The cost of loading a setup on a recording simulated module: each
// iteration runs the load, then as many register writes as it made, sent as
// one plain list to a scratch register of the same board, and the counters
// tell the register operations per load, the calling thread's CPU time of
// each and their ratio ("load_to_raw_list": what the coding and the named
// lists cost over the bare transfer). The module stops recording.
class MvBenchLoadCost
{
public:
    MvBenchLoadCost(TestKX823Module& sim, HW_Control* control);
    MvBenchLoadCost(const MvBenchLoadCost&) = delete;
    MvBenchLoadCost& operator=(const MvBenchLoadCost&) = delete;
    ~MvBenchLoadCost();

    // The load returns whether it succeeded; the first full load is the
    // caller's, before.
    void Run(benchmark::State& state, const std::function<bool()>& load);

private:
    bool RawList(uint64_t writes);

    TestKX823Module& m_sim;
    std::unique_ptr<HW_Reg32BitWO> m_scratch;
};

// A board rig of the recording module: after a first full load, each
// iteration loads in full or reloads the setup and starts.
template <typename Rig> void MvBenchRunLoads(benchmark::State& state, bool partial)
{
    const auto loaded = [](const DDrStatus& status) { return status.GetSeverity() <= 1; };
    Rig rig;
    MvBenchLoadCost cost(*rig.sim, rig.board->GetHW_Control());
    if (!loaded(rig.created) || !loaded(rig.LoadFull())) {
        state.SkipWithError("the board was not made or its first full load failed");
        return;
    }
    cost.Run(state, [&rig, partial, &loaded] {
        return loaded(partial ? rig.board->LoadPartialAndStart(rig.setup->acq) : rig.LoadFull());
    });
}
