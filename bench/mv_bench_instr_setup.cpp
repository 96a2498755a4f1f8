// Cost of one update of an instrument setup (TRcInstrSetup::Update), which
// every configuration call of the C interface pays: for one module of four
// channels and for twenty modules of eight. Each result is set beside the
// update of one channel setup of the same instrument, timed in the same
// loop ("channelUpdates", how many channel updates one aggregate update
// costs), so the figure tells the aggregate's own overhead over the
// channels it must update anyway.
#include "DDrStatus.h"
#include "TRcChannelSetup.h"
#include "TRcInstrSetup.h"
#include "TestRcBoardConf.h"
#include "TestRcSetupBoard.h"
#include "UTlAttrList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The modules of an instrument and its user setup; requests are only
// stored until the update, as the instrument's list does.
class Instrument
{
public:
    Instrument(uint32_t modules, int32_t channels) : m_conf(m_list)
    {
        m_list.SetAttrOption("disableUpdate", 1, nullptr);
        TestRcBoardShape shape;
        shape.channels = channels;
        shape.mezzanine = false;
        int32_t userBase = 1;
        for (uint32_t index = 0; index < modules; ++index) {
            m_boards.push_back(std::make_unique<TestRcSetupBoard>(index, shape, userBase));
            m_pointers.push_back(m_boards.back().get());
            userBase += channels;
        }
        TRcInstrSetup::Create(m_list, m_pointers.data(), modules, 0, &m_conf,
                              UTlSetupBase::Visibility::Publish, m_setup);
        Update();
    }

    void Update()
    {
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
        benchmark::DoNotOptimize(m_setup->Update(false, false, true, apply));
        benchmark::DoNotOptimize(apply);
    }
    TRcChannelSetup& Channel() { return *m_setup->GetSetupOfChannel_IntNb(DDrBoardId(0), 0); }

private:
    UTlAttrList m_list{1};
    TestRcBoardConf m_conf;
    std::vector<std::unique_ptr<TestRcSetupBoard>> m_boards;
    std::vector<TRcBoard*> m_pointers;
    std::unique_ptr<TRcInstrSetup> m_setup;
};

// The aggregate's update is the benchmark's time (manual); the channel
// update after it, timed the same way, is the reference.
void InstrSetupUpdate(benchmark::State& state)
{
    Instrument instrument(static_cast<uint32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    double updateSeconds = 0.0;
    double referenceSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        instrument.Update();
        const Clock::time_point updated = Clock::now();
        benchmark::DoNotOptimize(instrument.Channel().Update());
        const Clock::time_point referenced = Clock::now();
        const double update = std::chrono::duration<double>(updated - start).count();
        updateSeconds += update;
        referenceSeconds += std::chrono::duration<double>(referenced - updated).count();
        state.SetIterationTime(update);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["channelUpdate_ns"] = iterations > 0.0 ? referenceSeconds / iterations * 1e9 : 0.0;
    state.counters["channelUpdates"] = referenceSeconds > 0.0 ? updateSeconds / referenceSeconds : 0.0;
}

} // namespace

BENCHMARK(InstrSetupUpdate)->Args({1, 4})->Args({20, 8})->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
