// CPU time per acquisition of a joint offset, relative-offset and gain run
// on the test family's simulated board, whose measurement service answers
// from the level plant after reducing a full calibration trace: the run's
// own cost (acquisition, judging, corrections, records) on top of the trace
// statistics.
//
// The reference is the trace statistics alone, as many reductions as the
// run read, timed apart in the same loop; "ratio_to_statistics" is the
// median of the iterations' quotients.
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "TRcBoard.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcInstr.h"
#include "TestLevelPlant.h"
#include "TestRcBoardConf.h"
#include "TestSb1Family.h"
#include "UTlLogFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double Rate = 1e9;
constexpr int32_t Converters = 2;
constexpr int32_t TraceSamples = 100000;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<signed char> NoisyTrace()
{
    std::mt19937 generator(2026u);
    std::uniform_int_distribution<int32_t> noise(-20, 20);
    std::vector<signed char> trace(TraceSamples);
    for (signed char& sample : trace)
        sample = static_cast<signed char>(noise(generator));
    return trace;
}

// The statistics a real read does, then the plant's closed form.
class ReducingPlant : public TestLevelPlant
{
public:
    using TestLevelPlant::TestLevelPlant;

    TRcCalStatus ReadTraceMultiAverage(const TRcChanConf& conf, double* means, const char* name,
                                       int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override
    {
        Reduce(conf);
        return TestLevelPlant::ReadTraceMultiAverage(conf, means, name, acqNbr, flags, log);
    }

    void Reduce(const TRcChanConf& conf) const
    {
        double means[8] = {};
        benchmark::DoNotOptimize(
            TRcCalibratorMeasuresA::MultiAverageOfTrace(trace.data(), TraceSamples, conf.nbrTor, 0, means));
        benchmark::DoNotOptimize(means);
    }

    std::vector<signed char> trace = NoisyTrace();
};

void BM_JointRunPerAcquisition(benchmark::State& state)
{
    const TestSb1Family family;
    uint32_t handle = 0;
    DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::KX823", 0,
                      "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
    auto* instrument = dynamic_cast<TRcInstr*>(DDrMgr()->GetDDrP(static_cast<int32_t>(handle)));
    if (instrument == nullptr) {
        state.SkipWithError("the test family's instrument did not open");
        return;
    }
    auto* board = dynamic_cast<TRcBoard*>(instrument->GetMasterP());
    auto* boardConf = dynamic_cast<TestRcBoardConf*>(instrument->GetBoardConf());
    TRcChanConf& chanConf = boardConf->values.chanConf;
    TestLevelPlant::Interleave(chanConf, Rate, Converters);
    {
        ReducingPlant plant(board, board->GetBoardDesc());
        plant.SetInstrP(instrument, 1.0);
        const TRcChanDesc& channel = *board->GetDigChanDesc(0);
        plant.SetChannelFullScale(20, channel);
        // Converges in a few passes: offset, both gains and the slave's
        // relative offset all start off their codes.
        plant.offsetLsbPerCode = 1.0 / (65536.0 * (0.5 / 256) / 5.0);
        plant.offsetTarget = 400.5;
        plant.gainPerCode = 80.0 / 256 / (0.75 * 256);
        plant.adcGainTarget = {131, 120};
        plant.relativeLsbPerCode = 80.0 / 256;
        plant.adcMidShift = {0.0, 2.5};
        const TRcCalFlags flags(0, 0, 0, nullptr);
        UTlLogFile log("m_calLog", "calLog", 0, 0);

        std::vector<double> ratios;
        double runSeconds = 0.0;
        int64_t acquisitions = 0;
        for (auto _ : state) {
            TRcCalibratorOffsetRelAndGain joint(nullptr, 0, 5, 6, 0, 256, 100, false, 1, 8, 8);
            plant.offsetCode = [&] { return joint.GetDeltaOffset(channel, Rate); };
            plant.adcGainCode = [&](int32_t adc) { return joint.GetADCGain(adc, Rate); };
            plant.adcRelativeCode = [&](int32_t adc) { return joint.GetADCRelativeOffset(adc, Rate); };
            plant.reads.clear();
            TRcCalStatus status(TRcCalStatus::CalSucceed);
            const double start = CpuSeconds();
            joint.Calibrate(&plant, boardConf->values.chanConf, log, flags, 0, 25.0, status);
            const double ran = CpuSeconds();
            const auto reads = static_cast<int64_t>(plant.reads.size());
            for (int64_t read = 0; read < reads; ++read)
                plant.Reduce(chanConf);
            const double reduced = CpuSeconds();
            runSeconds += ran - start;
            acquisitions += reads;
            ratios.push_back((ran - start) / (reduced - ran));
            state.SetIterationTime(ran - start);
        }
        state.counters["cpu_us_per_acquisition"] = runSeconds / static_cast<double>(acquisitions) * 1e6;
        state.counters["acquisitions_per_run"] =
            static_cast<double>(acquisitions) / static_cast<double>(state.iterations());
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                         ratios.end());
        state.counters["ratio_to_statistics"] = ratios[ratios.size() / 2];
    }
    DDrMgr()->ReleaseDDrP(instrument);
    DDrMgr()->Close(static_cast<int32_t>(handle));
    DDrMgrDelete();
    DDrIOInterface::Delete(false);
}

} // namespace

BENCHMARK(BM_JointRunPerAcquisition)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
