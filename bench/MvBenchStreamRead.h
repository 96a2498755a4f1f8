#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// Writes a range back to memory and drops it from every cache level, so the
// next access comes from memory, as a read of module memory finds it.
void MvBenchEvictFromCaches(const void* data, size_t bytes);

// A read of module memory measured against a plain copy of the same bytes
// in the same iterations: `prepare` points the module at the words from
// `start` on, evicts them and returns them; `read` reads that many words
// into the destination. Successive iterations stream successive parts of a
// memory of `memoryWords` words. Reports bytes per second of the read (the
// manual time), of the copy, and their ratio.
struct MvBenchStream
{
    std::function<const uint32_t*(uint32_t start, uint32_t words)> prepare;
    std::function<bool(uint32_t* destination, uint32_t words)> read;
    uint32_t memoryWords;
};
void MvBenchReadAgainstCopy(benchmark::State& state, const MvBenchStream& stream);
