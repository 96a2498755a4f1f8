// Saving the configuration of a simulated KX823 and JR596 to a ".MvConfig"
// file and loading it back (the dialog off: the file matches and is applied
// at once), beside reading the two instruments' configuration texts alone,
// timed in the same iteration. The ratio reported is the median of the
// round trip's time over the bare reads'.
#include <benchmark/benchmark.h>

#include "MvBenchGuiSystem.h"
#include "MvBenchServerMain.h"
#include "SC_IInstrument.h"
#include "SC_InstrumentConfiguration.h"
#include "SC_Options.h"
#include "SC_SystemConfiguration.h"

#include <QDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double>(end - start).count();
}

void BM_ConfigurationFileRoundTrip(benchmark::State& state)
{
    SC_SystemConfiguration& system = MvBenchGuiSystem();
    if (system.InstrumentCount() != 2) {
        state.SkipWithError("the simulated instruments are missing");
        return;
    }
    SC_Options& options = *SC_Options::instance();
    options.SetSelectedResources(system.ResourceNames(true, true, false));
    options.SetValue(QStringLiteral("General/SystemConfiguration/DisplayDialog"), 0);
    const QString path = QDir::homePath() + QStringLiteral("/bench.MvConfig");
    std::vector<double> ratios;
    double bareSeconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (system.SaveConfiguration(path) != 0 || system.LoadConfiguration(path, nullptr) != 0) {
            state.SkipWithError("the configuration file did not go round");
            return;
        }
        const Clock::time_point loaded = Clock::now();
        for (const QString& name : system.InstrumentNames()) {
            SC_InstrumentConfiguration* configuration = system.InstrumentConfiguration(name);
            QString identityName = configuration->IdentityName();
            QString text;
            configuration->Instrument()->Configuration(configuration->Index(), identityName, text);
            benchmark::DoNotOptimize(text);
        }
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(Seconds(start, loaded));
        bareSeconds += Seconds(loaded, end);
        ratios.push_back(Seconds(start, loaded) / std::max(Seconds(loaded, end), 1e-9));
    }
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                     ratios.end());
    state.counters["bare_us"] =
        benchmark::Counter(bareSeconds * 1e6 / static_cast<double>(state.iterations()));
    state.counters["round_trip_over_reads"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_ConfigurationFileRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return MvBenchServerMain(argc, argv);
}
