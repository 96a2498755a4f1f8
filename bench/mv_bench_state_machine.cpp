// The hand-off of a command to a state machine's worker: the server
// thread's call that stores the command, wakes the worker and replies, and
// the worker's wake, step and return to its rest, each beside a plain
// condition-variable ping-pong between two threads (a flag set and waited
// for under one mutex, both ways) timed in the same iteration. The ratios
// reported are the medians of the iterations' ratios: what the machine's
// reply and its round trip cost against the least two threads can do.
#include <benchmark/benchmark.h>

#include "IS_IdentityBase.h"
#include "IS_InstrumentBase.h"
#include "MvBenchServerMain.h"
#include "IS_InstrumentSettingsBase.h"
#include "IS_StateMachineDefault.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned long RestWaitMs = 10000;

// The least instrument a machine needs: an identity, no settings; its
// temperature reading does nothing.
class BenchInstrument : public IS_InstrumentBase
{
public:
    BenchInstrument() : IS_InstrumentBase(std::make_unique<IS_IdentityBase>()) {}

    void ChannelMetadata(TraceMetaData&, int32_t) override {}
    QString ActivateStateMachine(int32_t) override { return QString(); }
    QString Run(int32_t) override { return QString(); }
    QString Unlock() override { return QString(); }
    QString AutoSetup(int32_t, int32_t) override { return QString(); }
    void SetLEDColor(int32_t) override {}
    int32_t LEDColor() override { return 0; }
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override { return nullptr; }
};

// Two threads passing a flag to and fro through one condition variable.
class PingPong
{
public:
    PingPong() : m_partner([this] { Answer(); }) {}
    ~PingPong()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_exit = true;
        }
        m_changed.notify_all();
        m_partner.join();
    }
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    void Round()
    {
        std::unique_lock lock(m_mutex);
        m_ball = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_ball; });
    }

private:
    void Answer()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_ball || m_exit; });
            if (m_exit) {
                return;
            }
            m_ball = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ball = false;
    bool m_exit = false;
    std::thread m_partner;
};

double Seconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

double Median(std::vector<double>& values)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

void CommandHandOff(benchmark::State& state)
{
    BenchInstrument instrument;
    IS_StateMachineDefault machine(instrument);
    machine.WaitForRest(RestWaitMs);
    PingPong pingPong;
    std::vector<double> replyRatios;
    std::vector<double> roundTripRatios;
    double replySeconds = 0.0;
    double roundTripSeconds = 0.0;
    double pingPongSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pingPong.Round();
        const auto pingPongDone = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(machine.UpdateTemperature());
        const auto replied = std::chrono::steady_clock::now();
        if (!machine.WaitForRest(RestWaitMs)) {
            state.SkipWithError("the worker did not come back to its rest");
            break;
        }
        const auto rested = std::chrono::steady_clock::now();
        const double plain = Seconds(start, pingPongDone);
        replyRatios.push_back(Seconds(pingPongDone, replied) / plain);
        roundTripRatios.push_back(Seconds(pingPongDone, rested) / plain);
        pingPongSeconds += plain;
        replySeconds += Seconds(pingPongDone, replied);
        roundTripSeconds += Seconds(pingPongDone, rested);
        state.SetIterationTime(Seconds(pingPongDone, rested));
    }
    if (replyRatios.empty()) {
        return;
    }
    const auto iterations = static_cast<double>(replyRatios.size());
    state.counters["reply_us"] = 1e6 * replySeconds / iterations;
    state.counters["round_trip_us"] = 1e6 * roundTripSeconds / iterations;
    state.counters["ping_pong_us"] = 1e6 * pingPongSeconds / iterations;
    state.counters["reply_to_ping_pong"] = Median(replyRatios);
    state.counters["round_trip_to_ping_pong"] = Median(roundTripRatios);
}

} // namespace

BENCHMARK(CommandHandOff)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}
