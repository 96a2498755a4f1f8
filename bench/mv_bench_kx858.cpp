// A simulated KX858 of the family's own classes.
//
// BM_ReadInt16, BM_ReadReal64: the whole exported readout (MorvnD1_readData:
// call frame, checks, engine, the board's reader through its memory
// controller and, for volts, the conversion) beside memcpy, as
// MvBenchReadData times it.
//
// BM_FullLoad, BM_PartialReload: the register operations and the CPU time
// of a full load ("FullSetup" after every part coded the setup) and of a
// partial reload ("ReloadSetup" with the start) with the family's board
// configuration, each beside the same number of register writes sent as one
// plain list on the same device (MvBenchLoadCost).
#include <benchmark/benchmark.h>

#include "MvBenchLoadCost.h"
#include "MvBenchReadData.h"
#include "MvDrvLibrary.h"
#include "TRcBoardKX858.h"
#include "TestKX858BoardRig.h"

#include <cstdint>

namespace {

void ReadData(benchmark::State& state, MvReadType type, size_t bytesPerSample)
{
    MvDrvLibrary::Register();
    const MvBenchAcquiredInstrument instrument("PCI::KX858", static_cast<int32_t>(state.range(0)));
    MvBenchReadData(state, instrument, type, bytesPerSample);
}

void BM_ReadInt16(benchmark::State& state)
{
    ReadData(state, ReadInt16, sizeof(int16_t));
}
BENCHMARK(BM_ReadInt16)->Arg(4096)->Arg(1 << 14)->Arg(1 << 16);

void BM_ReadReal64(benchmark::State& state)
{
    ReadData(state, ReadReal64, sizeof(double));
}
BENCHMARK(BM_ReadReal64)->Arg(4096)->Arg(1 << 14)->Arg(1 << 16);

void BM_FullLoad(benchmark::State& state)
{
    MvBenchRunLoads<TestKX858BoardRig>(state, false);
}
BENCHMARK(BM_FullLoad);

void BM_PartialReload(benchmark::State& state)
{
    MvBenchRunLoads<TestKX858BoardRig>(state, true);
}
BENCHMARK(BM_PartialReload);

} // namespace

BENCHMARK_MAIN();
