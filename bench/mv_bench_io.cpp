// Throughput of the hardware access layer on the kernel module's stand-in:
// register lists in operations per second with the kernel requests they take,
// and block and DMA reads of a module's memory in bytes per second beside a
// plain memory copy of the same bytes, timed in the same iterations. Both the
// read and the copy start with the module memory they stream evicted from
// every cache, as a read of module memory would find it.
#include <benchmark/benchmark.h>

#include "DDrIOCtl.h"
#include "HW_ListExec.h"
#include "MvBenchStreamRead.h"
#include "TestKmodRig.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t BlockChunkWords = 1024;
constexpr uint32_t DmaChunkWords = DDrIOCtl::MaxDmaBytes / 4;
constexpr uint32_t MemoryWords = 16u << 18;
// One PCIe module opened through the per-device nodes.
class IoRig
{
public:
    IoRig() : m_rig(kmod::KernelModule::Layout::PerDeviceNodes, 2)
    {
        m_rig.Find();
        m_device = &m_rig.OpenDevice(1);
        // As large as the largest read.
        std::vector<uint32_t>& memory = m_rig.modules[1]->Memory();
        memory.resize(MemoryWords);
        std::iota(memory.begin(), memory.end(), 0u);
    }

    TestKmodDevice& Device() { return *m_device; }
    pcimodel::PciModule& Module() { return *m_rig.modules[1]; }

    // The kernel requests served since the last call.
    size_t TakeRequests()
    {
        const size_t requests = m_rig.kernel.Journal().size();
        m_rig.kernel.ClearJournal();
        return requests;
    }

    // Points the module's read pointer at `word` of its memory (straight on
    // the model, no request) and evicts the `count` words from there.
    const uint32_t* PrepareStream(uint32_t word, uint32_t count)
    {
        Module().WriteDirect(Module().GetSetup().readPointerAddress, word);
        const uint32_t* const start = Module().Memory().data() + word;
        MvBenchEvictFromCaches(start, 4ull * count);
        return start;
    }

    // Reads `words` words from the data port in requests of at most `chunk`.
    bool ReadPort(uint32_t code, uint32_t chunk, uint32_t* words, uint32_t count)
    {
        const uint32_t port = Module().GetSetup().dataPortAddress;
        for (uint32_t done = 0; done < count; done += chunk) {
            const uint32_t block[2] = {port, std::min(chunk, count - done)};
            uint32_t returned = 0;
            if (m_device->Control(code, block, sizeof block, words + done, 4 * block[1], &returned)
                    .GetSeverity() > 1) {
                return false;
            }
        }
        return true;
    }

private:
    TestKmodRig m_rig;
    TestKmodDevice* m_device;
};

void BM_RegisterList(benchmark::State& state)
{
    IoRig rig;
    const auto operations = static_cast<uint32_t>(state.range(0));
    HW_ListExec list("benchmark");
    std::vector<uint32_t> results(operations / 2);
    for (uint32_t i = 0; i < operations / 2; ++i) {
        Write(list, 0x2000 + 4 * i, i);
        Read(list, 0x2000 + 4 * i, &results[i]);
    }
    rig.TakeRequests();
    for (auto _ : state) {
        if (list.Execute(rig.Device()).GetSeverity() > 1) {
            state.SkipWithError("the list failed");
            return;
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * operations);
    state.counters["ns_per_operation"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * operations,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["requests_per_operation"] =
        static_cast<double>(rig.TakeRequests()) / (static_cast<double>(state.iterations()) * operations);
}
BENCHMARK(BM_RegisterList)->Arg(16)->Arg(298)->Arg(1000)->Arg(4000);

void ReadAgainstMemoryCopy(benchmark::State& state, uint32_t code, uint32_t chunk)
{
    IoRig rig;
    MvBenchReadAgainstCopy(
        state,
        {[&](uint32_t start, uint32_t words) { return rig.PrepareStream(start, words); },
         [&](uint32_t* destination, uint32_t words) { return rig.ReadPort(code, chunk, destination, words); },
         MemoryWords});
}

void BM_BlockRead(benchmark::State& state)
{
    ReadAgainstMemoryCopy(state, IOCTL_READ_FIXED, BlockChunkWords);
}
BENCHMARK(BM_BlockRead)->UseManualTime()->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

void BM_DmaRead(benchmark::State& state)
{
    ReadAgainstMemoryCopy(state, IOCTL_READ_DMA, DmaChunkWords);
}
BENCHMARK(BM_DmaRead)->UseManualTime()->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(MemoryWords * 4);

} // namespace

BENCHMARK_MAIN();
