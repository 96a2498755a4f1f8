// The GLT9066 board functions on a modelled crate card reached through the
// Alma bridge's stand-in: an FPGA image write to the flash, and an 8192-word
// FPGA buffer read of an FRT1066, each beside the bare bus calls it makes
// most of (one io_vme_write32 of the flash data port per image byte, one
// io_vme_read32 of the buffer's data register per word), timed in the same
// iterations. The ratio tells what the functions add to the bus.
#include <benchmark/benchmark.h>

#include "MvVmeBoards.h"
#include "MvVmeBridge.h"
#include "TestGltRig.h"

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GltImageWrite(benchmark::State& state)
{
    TestGltRig rig;
    auto* const regs = static_cast<uint8_t*>(rig.regs);
    const auto bytes = static_cast<int32_t>(state.range(0));
    const std::vector<uint8_t> image(static_cast<size_t>(bytes), 0x5A);
    double function = 0;
    double bare = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (glt9066_flash_write_fpga_area(regs, 1, 1, image.data(), &bytes) != 0) {
            state.SkipWithError("the image write failed");
            break;
        }
        function += Seconds(start);
        const Clock::time_point bareStart = Clock::now();
        for (int32_t i = 0; i < bytes; ++i) {
            io_vme_write32(regs + 0xC84, image[static_cast<size_t>(i)]);
        }
        bare += Seconds(bareStart);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["ratio_to_bus"] = bare > 0 ? function / bare : 0;
}
BENCHMARK(BM_GltImageWrite)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

void BM_FrtBufferRead(benchmark::State& state)
{
    TestGltRig rig;
    auto* const regs = static_cast<uint8_t*>(rig.regs);
    constexpr int32_t Words = 8192;
    rig.card->SetBuffer(1, 0x81, std::vector<uint32_t>(Words, 0x12340000));
    std::vector<uint32_t> destination(Words);
    double function = 0;
    double bare = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        frt1066_read_fpga_buffer(regs, 1, 0x81, destination.data(), Words);
        function += Seconds(start);
        const Clock::time_point bareStart = Clock::now();
        for (int32_t i = 0; i < Words; ++i) {
            destination[static_cast<size_t>(i)] = io_vme_read32(regs + 0x2200);
        }
        bare += Seconds(bareStart);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * Words * 4);
    state.counters["ratio_to_bus"] = bare > 0 ? function / bare : 0;
}
BENCHMARK(BM_FrtBufferRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
