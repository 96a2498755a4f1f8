// The third-generation generator's arbitrary waveform of the largest size
// through MvG4_CreateArbWaveform on a simulated ZNT8966 that takes block
// writes (both channels written), beside converting the same samples to 16
// bits and copying them twice, timed in the same iterations; the counter
// write_to_convert is the ratio.
#include <benchmark/benchmark.h>

#include "DDrIOInterface.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TestG4Module.h"
#include "TestTempFolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t Samples = 130944;

double SecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_CreateArbWaveform(benchmark::State& state)
{
    TestTempFolder folder;
    std::vector<uint8_t> bitStream(1000, 0x5A);
    std::fill_n(bitStream.begin(), 4, 0xFF);
    for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25"}) {
        folder.Write(std::string("fw/ZNT8966") + fpga + ".bit", bitStream);
    }
    folder.Write("MvDrv4.ini", "FPGAPATH=" + folder.PathOf("fw") + "\n");
    setenv("MorvaneDxDir", folder.Path().c_str(), 1);
    MvDrvLibrary::Register();
    const TestG4Module::Registration registration;
    ViSession vi = 0;
    char resource[] = "PCI::ZNT8966";
    const ViStatus open = MvG4_InitWithOptions(resource, 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &vi);
    if (open != VI_SUCCESS && open != MORVANE_ERROR_NO_ACCESS) {
        state.SkipWithError("the simulated ZNT8966 did not open");
        return;
    }
    TestG4Module* module = TestG4Module::Registration::Last();
    if (module == nullptr) {
        state.SkipWithError("the recording module was not made");
        return;
    }
    module->TakeBlockWrites(true);
    std::vector<double> data(Samples);
    for (int32_t i = 0; i < Samples; ++i) {
        data[static_cast<size_t>(i)] = std::sin(0.001 * i);
    }
    std::vector<int16_t> converted(Samples);
    std::vector<int16_t> copies(2 * static_cast<size_t>(Samples));
    double writeSeconds = 0.0;
    double convertSeconds = 0.0;
    for (auto _ : state) {
        ViInt32 handle = 0;
        const auto writeStart = std::chrono::steady_clock::now();
        const ViStatus status = MvG4_CreateArbWaveform(vi, Samples, data.data(), &handle);
        const auto convertStart = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < Samples; ++i) {
            converted[static_cast<size_t>(i)] = static_cast<int16_t>(
                std::clamp(std::trunc(data[static_cast<size_t>(i)] * 32767.0), -32768.0, 32767.0));
        }
        for (size_t channel = 0; channel < 2; ++channel) {
            std::memcpy(copies.data() + channel * Samples, converted.data(), Samples * sizeof(int16_t));
        }
        benchmark::DoNotOptimize(copies.data());
        benchmark::ClobberMemory();
        const auto convertEnd = std::chrono::steady_clock::now();
        // What the module took, dropped outside the timing.
        module->ClearRecords();
        if (status != VI_SUCCESS) {
            state.SkipWithError("the waveform was refused");
            break;
        }
        writeSeconds += SecondsSince(writeStart, convertStart);
        convertSeconds += SecondsSince(convertStart, convertEnd);
        state.SetIterationTime(SecondsSince(writeStart, convertStart));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Samples);
    if (convertSeconds > 0.0) {
        state.counters["write_to_convert"] = writeSeconds / convertSeconds;
    }
    MvG4_close(vi);
    Morvn_closeAll();
    DDrIOInterface::Delete(false);
    unsetenv("MorvaneDxDir");
}
BENCHMARK(BM_CreateArbWaveform)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
