#include "MvBenchStreamRead.h"

#include <chrono>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The smallest cache line of the machines the package runs on: flushing at
// this stride reaches every line of a range.
constexpr size_t CacheLineBytes = 64;

} // namespace

void MvBenchEvictFromCaches(const void* data, size_t bytes)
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

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

} // namespace

void MvBenchReadAgainstCopy(benchmark::State& state, const MvBenchStream& stream)
{
    const auto words = static_cast<uint32_t>(state.range(0) / 4);
    std::vector<uint32_t> destination(words);
    double readSeconds = 0.0;
    double copySeconds = 0.0;
    uint32_t start = 0;
    for (auto _ : state) {
        // The sizes divide the memory, so no part wraps.
        const uint32_t* const source = stream.prepare(start, words);
        start = (start + words) % stream.memoryWords;
        const auto readStart = std::chrono::steady_clock::now();
        if (!stream.read(destination.data(), words)) {
            state.SkipWithError("the read failed");
            return;
        }
        const auto readEnd = std::chrono::steady_clock::now();
        MvBenchEvictFromCaches(source, 4ull * words);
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
