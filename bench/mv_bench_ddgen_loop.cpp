// The delay generator's generation loop: the time from a trigger on the
// simulated GFT1208 to the loop's counted acquisition (it polls the
// trigger status without pause, sees every active output fired, counts and
// re-arms), beside one bare Gft1208CrRead call through the library loader,
// timed in the same iteration. The ratio reported is the median of the
// iterations' ratios: how many bare polls the loop's reaction costs.
#include <benchmark/benchmark.h>

#include "GftSimulation.h"
#include "IS_GftApiMapper.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentFactoryDDGen.h"
#include "IS_InstrumentServer.h"
#include "IS_StateMachineBase.h"
#include "MvBenchServerMain.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr uint32_t Serial = 5150;
constexpr int BarePolls = 16;
constexpr double TimeoutSeconds = 5.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double>& values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// The fastest of a few bare polls through the loader.
double BarePoll(GftHandle handle)
{
    IS_GftApiMapper* api = IS_GftApiMapper::instance();
    double fastest = 1.0;
    for (int poll = 0; poll < BarePolls; ++poll) {
        uint16_t status = 0;
        const Clock::time_point start = Clock::now();
        api->Gft1208CrRead(handle, &status);
        fastest = std::min(fastest, Seconds(start, Clock::now()));
        benchmark::DoNotOptimize(status);
    }
    return fastest;
}

// Re-armed: the loop has stopped and started the device since its last
// count (a trigger before that start would be lost).
void WaitForRearm(GftHandle handle)
{
    IS_GftApiMapper* api = IS_GftApiMapper::instance();
    for (;;) {
        uint16_t status = 1;
        int32_t mode = 1;
        api->Gft1208CrRead(handle, &status);
        api->Gft1208ModeRead(handle, &mode);
        if (status == 0 && mode == 0) {
            return;
        }
    }
}

void FireToDone(benchmark::State& state)
{
    GftSimulation::SetDevices({{Serial, GFT_BOARD_GFT1208, 0, 0, ""}});
    IS_InstrumentFactoryDDGen::RegisterWithServer();
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    server->DetectInstruments();
    IS_InstrumentBase* instrument = server->InstrumentAt(0);
    if (instrument == nullptr) {
        state.SkipWithError("no delay generator detected");
        return;
    }
    server->Run(0, 2);
    while (instrument->ActiveStateMachine()->StateValue() != IS_StateMachineBase::GenerationRunning) {
        QThread::yieldCurrentThread();
    }
    std::vector<double> ratios;
    double loopSeconds = 0.0;
    double pollSeconds = 0.0;
    for (auto _ : state) {
        WaitForRearm(instrument->Handle());
        const double poll = BarePoll(instrument->Handle());
        const int32_t before = instrument->AcquisitionCount();
        const Clock::time_point fired = Clock::now();
        GftSimulation::Trigger(Serial);
        while (instrument->AcquisitionCount() == before) {
            if (Seconds(fired, Clock::now()) > TimeoutSeconds) {
                state.SkipWithError("the loop did not count the trigger");
                break;
            }
        }
        const double loop = Seconds(fired, Clock::now());
        state.SetIterationTime(loop);
        loopSeconds += loop;
        pollSeconds += poll;
        ratios.push_back(loop / poll);
    }
    server->Stop(0);
    if (ratios.empty()) {
        // The first trigger was never counted: the error is reported, no figure.
        server->ClearInstruments();
        return;
    }
    const auto iterations = static_cast<double>(ratios.size());
    state.counters["fire_to_done_us"] = 1e6 * loopSeconds / iterations;
    state.counters["bare_poll_us"] = 1e6 * pollSeconds / iterations;
    state.counters["ratio_to_poll"] = Median(ratios);
    server->ClearInstruments();
}

} // namespace

BENCHMARK(FireToDone)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}
