// Throughput of the hardware access layer on the kernel module's stand-in:
// register lists in operations per second with the kernel requests they take,
// and block and DMA reads of a module's memory in bytes per second beside a
// plain memory copy of the same bytes, timed in the same iterations. Both the
// read and the copy start with the module memory they stream evicted from
// every cache, as a read of module memory would find it.
#include <benchmark/benchmark.h>

#include "DDrIOCtl.h"
#include "HW_ListExec.h"
#include "TestKmodRig.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t BlockChunkWords = 1024;
constexpr uint32_t DmaChunkWords = DDrIOCtl::MaxDmaBytes / 4;
constexpr uint32_t MemoryWords = 16u << 18;
// The smallest cache line of the machines the package runs on: flushing at
// this stride reaches every line of a range.
constexpr size_t CacheLineBytes = 64;

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

// Writes a range back to memory and drops it from every cache level, so the
// next access comes from memory.
void EvictFromCaches(const void* data, size_t bytes)
{
    const auto* const begin = static_cast<const char*>(data);
    for (size_t offset = 0; offset < bytes; offset += CacheLineBytes) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_clflush(begin + offset);
#else
        asm volatile("dc civac, %0" : : "r"(begin + offset) : "memory");
#endif
    }
#if defined(__x86_64__) || defined(__i386__)
    _mm_mfence();
#else
    asm volatile("dsb ish" : : : "memory");
#endif
}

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
        EvictFromCaches(start, 4ull * count);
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
    const auto words = static_cast<uint32_t>(state.range(0) / 4);
    std::vector<uint32_t> destination(words);
    double readSeconds = 0.0;
    double copySeconds = 0.0;
    uint32_t start = 0;
    for (auto _ : state) {
        // Successive iterations stream successive parts of the memory; the
        // sizes divide it, so no part wraps.
        const uint32_t* const source = rig.PrepareStream(start, words);
        start = (start + words) % MemoryWords;
        const auto readStart = std::chrono::steady_clock::now();
        if (!rig.ReadPort(code, chunk, destination.data(), words)) {
            state.SkipWithError("the read failed");
            return;
        }
        const auto readEnd = std::chrono::steady_clock::now();
        EvictFromCaches(source, 4ull * words);
        const auto copyStart = std::chrono::steady_clock::now();
        std::memcpy(destination.data(), source, 4ull * words);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
        const auto copyEnd = std::chrono::steady_clock::now();
        readSeconds += SecondsSince(readStart, readEnd);
        copySeconds += SecondsSince(copyStart, copyEnd);
        state.SetIterationTime(SecondsSince(readStart, readEnd));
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
