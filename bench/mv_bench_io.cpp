// Throughput of the hardware access layer on the kernel module's stand-in:
// register lists in operations per second, and block and DMA reads of a
// module's memory in bytes per second beside a plain memory copy of the same
// size, timed in the same iterations so the ratio compares like with like.
#include <benchmark/benchmark.h>

#include "DDrIOCtl.h"
#include "HW_ListExec.h"
#include "TestKmodRig.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t BlockChunkWords = 1024;
constexpr uint32_t DmaChunkWords = DDrIOCtl::MaxDmaBytes / 4;
constexpr uint32_t MemoryWords = 16u << 18;

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// One PCIe module opened through the per-device nodes.
class IoRig
{
public:
    IoRig() : m_rig(kmod::KernelModule::Layout::PerDeviceNodes, 2)
    {
        m_rig.Find();
        m_device = &m_rig.OpenDevice(1);
        // As large as the largest read, so the reads stream as much distinct
        // memory as the copy they are compared with.
        std::vector<uint32_t>& memory = m_rig.modules[1]->Memory();
        memory.resize(MemoryWords);
        std::iota(memory.begin(), memory.end(), 0u);
    }

    TestKmodDevice& Device() { return *m_device; }
    pcimodel::PciModule& Module() { return *m_rig.modules[1]; }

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
}
BENCHMARK(BM_RegisterList)->Arg(16)->Arg(298)->Arg(1000)->Arg(4000);

void ReadAgainstMemoryCopy(benchmark::State& state, uint32_t code, uint32_t chunk)
{
    IoRig rig;
    const auto words = static_cast<uint32_t>(state.range(0) / 4);
    std::vector<uint32_t> destination(words);
    std::vector<uint32_t> source(words, 0x5A5A5A5A);
    double readSeconds = 0.0;
    double copySeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!rig.ReadPort(code, chunk, destination.data(), words)) {
            state.SkipWithError("the read failed");
            return;
        }
        const auto read = std::chrono::steady_clock::now();
        std::memcpy(destination.data(), source.data(), 4ull * words);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
        const auto copied = std::chrono::steady_clock::now();
        readSeconds += SecondsSince(start, read);
        copySeconds += SecondsSince(read, copied);
        state.SetIterationTime(SecondsSince(start, read));
    }
    const double bytes = static_cast<double>(state.iterations()) * 4.0 * words;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["memcpy_MBps"] = bytes / copySeconds / 1e6;
    state.counters["read_MBps"] = bytes / readSeconds / 1e6;
    state.counters["read_to_memcpy"] = copySeconds / readSeconds;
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
