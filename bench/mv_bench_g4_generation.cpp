// The third-generation generator's standard-function generation at the
// largest buffer (16383 blocks of 8 samples): the buffer search, the
// synthesis and the write to the module, in samples per second, beside a
// plain loop that fills the same number of samples with sin, timed in the
// same iterations.
#include <benchmark/benchmark.h>

#include "DDrPartList.h"
#include "DDrStatus.h"
#include "GEnChannelCntrl.h"
#include "GEnChannelSetup.h"
#include "GEnTimebaseSetup.h"
#include "TRcChanDesc.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_StandardFunction(benchmark::State& state)
{
    TestTraceDevice device;
    TestPartsDesc desc;
    UTlAttrList list{1};
    TestIniFile ini;
    DDrPartList parts;
    const TRcChanDesc chanDesc(desc, desc, nullptr, 0, 1, -1);
    GEnChannelCntrl cntrl(parts, list, desc, chanDesc, ini, &device.GetControl());
    GEnTimebaseSetup timebase;
    GEnChannelSetup channel(list, chanDesc, UTlSetupBase::Visibility::Private);
    channel.SetTimebaseSetup(&timebase);
    channel.Update();
    // One period longer than the longest buffer: the search ends on it.
    const double frequency = timebase.GetFrequencySamples() / GEnChannelSetup::MaxSamplesPerPeriod;
    channel.SetStandardFunction(1, 0.4, 0.0, frequency, 0.0);
    const GEnStdFuncParams params = GEnChannelCntrl::ComputeStandardWaveformParams(channel, timebase);
    const auto samples = static_cast<size_t>(params.blocks) * 8;
    std::vector<int16_t> reference(samples);
    const double step = 2.0 * std::numbers::pi * params.periods / static_cast<double>(samples);
    double generationSeconds = 0.0;
    double sinSeconds = 0.0;
    for (auto _ : state) {
        device.blocks.clear();
        device.trace.clear();
        const auto generationStart = std::chrono::steady_clock::now();
        const DDrStatus status = cntrl.GenerateStandardWaveform(channel, timebase);
        const auto sinStart = std::chrono::steady_clock::now();
        for (size_t i = 0; i < samples; ++i) {
            reference[i] = static_cast<int16_t>(std::sin(step * static_cast<double>(i)) * 26213.6);
        }
        benchmark::DoNotOptimize(reference.data());
        benchmark::ClobberMemory();
        const auto sinEnd = std::chrono::steady_clock::now();
        if (status.GetSeverity() > 1) {
            state.SkipWithError("the waveform write failed");
            return;
        }
        generationSeconds += SecondsSince(generationStart, sinStart);
        sinSeconds += SecondsSince(sinStart, sinEnd);
        state.SetIterationTime(SecondsSince(generationStart, sinStart));
    }
    const double generated = static_cast<double>(state.iterations()) * static_cast<double>(samples);
    state.SetItemsProcessed(static_cast<int64_t>(generated));
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["samples_per_s"] = generated / generationSeconds;
    state.counters["generation_to_sin_loop"] = generationSeconds / sinSeconds;
}
BENCHMARK(BM_StandardFunction)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
