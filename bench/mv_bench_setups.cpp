// Cost of the best sampling interval (TRcTbSetup::BestSampInterval, the
// search behind MorvnD1_bestSampInterval) on the synthesized grid of a
// sync-bus-1 board and on the fixed rates of a discrete timebase. Each
// search tries intervals by updating the whole timebase, so every result
// sets it beside one update of the same setup, timed in the same loop
// ("updates", 1 = as costly as one update), and gives both times.
#include "DDrStatus.h"
#include "TRcAcqSetup.h"
#include "TRcDesc.h"
#include "TRcFamilySb1.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"
#include "TRcZkbusSetup.h"
#include "TestRcBoardConf.h"
#include "TestRcReadout.h"
#include "UTlAttrList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Windows from 10 us to 1 s, cycled: each search starts from another place.
constexpr std::array<double, 6> Windows = {1e-5, 3.3e-4, 7e-3, 0.045, 0.2, 1.0};
constexpr uint64_t MaxSamples = uint64_t{1} << 30;
// Intervals asked before the reference update, so that it has work to do.
constexpr std::array<double, 2> UpdateIntervals = {1e-6, 2e-7};

// The setups a timebase reads, over a board configuration whose segments
// take an overhead and whole groups, with a few reserved groups.
class Timebase
{
public:
    explicit Timebase(bool synthesized)
        : m_desc(TestRcReadout::Descriptor(synthesized)), m_conf(m_list),
          m_acq(m_list, *m_desc, true, false, Publish), m_luv(m_list, *m_desc, Publish, true),
          m_zkbus(m_list, *m_desc, 0, Publish)
    {
        m_conf.realNbrSamplesRule = [](const TestRcBoardConf::RealNbrSamplesCall& call) {
            const uint64_t group = static_cast<uint64_t>(std::max(call.acqGroup, 1));
            const uint64_t real = (call.nominalSamples + 256 + group - 1) / group * group;
            return std::array<uint64_t, 5>{real / group, real, 0, 8, real - 256};
        };
        const TRcDesc& d = *m_desc;
        if (synthesized) {
            m_tb = std::make_unique<TRcTbSetupFine>(m_list, d, d, d, d, m_luv, &m_conf, m_zkbus, m_acq,
                                                    Publish, true);
        } else {
            m_tb = std::make_unique<TRcTbSetupDiscrete>(m_list, d, d, d, d, m_luv, &m_conf, m_zkbus, m_acq,
                                                        Publish, true);
        }
        m_tb->Update(false);
    }

    TRcTbSetup& Setup() { return *m_tb; }

private:
    static constexpr UTlSetupBase::Visibility Publish = UTlSetupBase::Visibility::Publish;

    UTlAttrList m_list{1};
    std::unique_ptr<TRcDesc> m_desc;
    TestRcBoardConf m_conf;
    TRcAcqSetup m_acq;
    TRcLUVSetup m_luv;
    TRcZkbusSetup m_zkbus;
    std::unique_ptr<TRcTbSetup> m_tb;
};

void BestIntervalBesideUpdate(benchmark::State& state, bool synthesized)
{
    TRcFamilySb1::Register();
    Timebase timebase(synthesized);
    TRcTbSetup& setup = timebase.Setup();
    Clock::duration searches{};
    Clock::duration updates{};
    std::size_t round = 0;
    for (auto _ : state) {
        setup.SetIntCkSampInterval(UpdateIntervals[round % UpdateIntervals.size()]);
        const Clock::time_point start = Clock::now();
        setup.Update(false);
        const Clock::time_point updated = Clock::now();
        double interval = 0.0;
        uint64_t samples = 0;
        const DDrStatus status = TRcTbSetup::BestSampInterval(
            setup, MaxSamples, Windows[round % Windows.size()], &interval, &samples);
        const Clock::time_point searched = Clock::now();
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(interval);
        benchmark::DoNotOptimize(samples);
        updates += updated - start;
        searches += searched - updated;
        ++round;
    }
    const double iterations = static_cast<double>(state.iterations());
    const std::chrono::duration<double> searchSeconds = searches;
    const std::chrono::duration<double> updateSeconds = updates;
    state.counters["updates"] =
        updateSeconds.count() > 0.0 ? searchSeconds.count() / updateSeconds.count() : 0.0;
    state.counters["search_us"] = iterations > 0.0 ? searchSeconds.count() * 1e6 / iterations : 0.0;
    state.counters["update_us"] = iterations > 0.0 ? updateSeconds.count() * 1e6 / iterations : 0.0;
}

void BM_BestSampIntervalFine(benchmark::State& state)
{
    BestIntervalBesideUpdate(state, true);
}
BENCHMARK(BM_BestSampIntervalFine);

void BM_BestSampIntervalDiscrete(benchmark::State& state)
{
    BestIntervalBesideUpdate(state, false);
}
BENCHMARK(BM_BestSampIntervalDiscrete);

} // namespace

BENCHMARK_MAIN();
