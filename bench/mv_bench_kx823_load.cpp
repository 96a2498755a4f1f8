// Loading a setup on a simulated KX823 board: the register operations and
// the CPU time of a full load (every part codes the setup and "FullSetup"
// goes out) and of a partial reload ("ReloadSetup" with the start), each
// beside the same number of register writes sent as one plain list on the
// same device, timed in the same iterations (MvBenchLoadCost).
#include <benchmark/benchmark.h>

#include "MvBenchLoadCost.h"
#include "TRcBoardKX823.h"
#include "TestKX823BoardRig.h"

namespace {

void BM_FullLoad(benchmark::State& state)
{
    MvBenchRunLoads<TestKX823BoardRig>(state, false);
}
BENCHMARK(BM_FullLoad);

void BM_PartialReload(benchmark::State& state)
{
    MvBenchRunLoads<TestKX823BoardRig>(state, true);
}
BENCHMARK(BM_PartialReload);

} // namespace

BENCHMARK_MAIN();
