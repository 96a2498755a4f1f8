// Throughput of the property-tree text: reading from memory and from a
// stream, and writing, on a configuration text of the size the GUI client
// library saves. The yardstick is a plain strlen and memcpy pass over the
// same text; the ratios are printed after the table.

#include "Z_Property.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const Couplings[] = {"'DC 50 Ohm'", "'AC 1 MOhm'", "'DC 1 MOhm'"};

void AppendChannel(std::string& text, int instrument, int channel)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "    [ch%d=\n"
                  "     [label=\"Input %d.%d \\[mV\\]\"]\n"
                  "     [fullScale=%.15g]\n"
                  "     [offset=%.15g]\n"
                  "     [coupling=%s]\n"
                  "     [bandwidth=%d]\n"
                  "     [enabled=%s]\n"
                  "     [delay=%.15g]]\n",
                  channel, instrument, channel, 0.05 * (channel + 1), -0.0125 * channel / 3.0,
                  Couplings[channel % 3], channel % 4, channel % 2 == 0 ? "'yes'" : "'no'",
                  1.0e-9 / (channel + 3));
    text += line;
}

void AppendInstrument(std::string& text, int instrument)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "  [instr%d=\n"
                  "   [identity=[serial=0x%06X][name=\"Digitizer %d\"][class='digitizer'][model=MV-DC440]"
                  "[crate=%d][slot=%d][modules=1]]\n"
                  "   [resource=\"PCI::INSTR%d\"]\n"
                  "   [sampling=[interval=%.15g][delay=0.][records=%d][points=%d][mode=0]]\n"
                  "   [trigger=[class=0][source=-1][level=%.15g][slope='positive'][holdoff=1e-07]]\n"
                  "   [channels=\n",
                  instrument, 0x1A2B00 + instrument, instrument, instrument / 18, instrument % 18 + 2,
                  instrument, 5e-10 * (instrument % 4 + 1), 1 + instrument % 16, 1000 * (instrument % 8 + 1),
                  0.1 * instrument);
    text += line;
    for (int channel = 1; channel <= 4; ++channel) {
        AppendChannel(text, instrument, channel);
    }
    text += "   ]\n  ]\n";
}

// About 70 KB: a system configuration with 64 four-channel digitizers.
const std::string& ConfigurationText()
{
    static const std::string text = [] {
        std::string built = "[MvConfig=\n [version=4]\n [saved='2024-06-01 12:00:00']\n [instruments=\n";
        for (int instrument = 0; instrument < 64; ++instrument) {
            AppendInstrument(built, instrument);
        }
        built += " ]\n [autoStore=[enabled='off'][folder=\"/data/runs\"][blocks=16][mode=2]]\n]\n";
        return built;
    }();
    return text;
}

void SetThroughput(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_StrlenMemcpy(benchmark::State& state)
{
    const std::string& text = ConfigurationText();
    std::vector<char> copy(text.size() + 1);
    for (auto _ : state) {
        const char* source = text.c_str();
        benchmark::DoNotOptimize(source);
        const size_t length = std::strlen(source);
        std::memcpy(copy.data(), source, length + 1);
        benchmark::ClobberMemory();
    }
    SetThroughput(state, text.size());
}

void BM_ParseMemory(benchmark::State& state)
{
    const std::string& text = ConfigurationText();
    for (auto _ : state) {
        std::unique_ptr<Z_Property> tree = Z_Property::FromCStringPrivate(text.c_str(), nullptr);
        benchmark::DoNotOptimize(tree.get());
    }
    SetThroughput(state, text.size());
}

void BM_ParseStream(benchmark::State& state)
{
    const std::string& text = ConfigurationText();
    for (auto _ : state) {
        std::istringstream in(text);
        Z_Property tree(in);
        benchmark::DoNotOptimize(&tree);
    }
    SetThroughput(state, text.size());
}

void BM_WriteString(benchmark::State& state)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromCStringPrivate(ConfigurationText().c_str(), nullptr);
    Z_String written;
    tree->AsString(written);
    for (auto _ : state) {
        Z_String out;
        tree->AsString(out);
        benchmark::DoNotOptimize(out.Data());
    }
    SetThroughput(state, written.Length());
}

void BM_WriteBuffer(benchmark::State& state)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromCStringPrivate(ConfigurationText().c_str(), nullptr);
    std::vector<char> buffer(tree->MaxSizeOfStringRep());
    tree->AsCString(buffer.data(), buffer.size(), false);
    const size_t written = std::strlen(buffer.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree->AsCString(buffer.data(), buffer.size(), false));
        benchmark::ClobberMemory();
    }
    SetThroughput(state, written);
}

void BM_Copy(benchmark::State& state)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromCStringPrivate(ConfigurationText().c_str(), nullptr);
    for (auto _ : state) {
        Z_Property copy(*tree);
        benchmark::DoNotOptimize(&copy);
    }
    SetThroughput(state, ConfigurationText().size());
}

BENCHMARK(BM_StrlenMemcpy);
BENCHMARK(BM_ParseMemory);
BENCHMARK(BM_ParseStream);
BENCHMARK(BM_WriteString);
BENCHMARK(BM_WriteBuffer);
BENCHMARK(BM_Copy);

// Keeps the throughput of every run so the ratios to the copy pass can be
// printed once all have run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end() && run.run_type == Run::RT_Iteration) {
                m_bytesPerSecond[run.benchmark_name()] = found->second.value;
            }
        }
    }

    void PrintRatios() const
    {
        const auto baseline = m_bytesPerSecond.find("BM_StrlenMemcpy");
        if (baseline == m_bytesPerSecond.end() || baseline->second <= 0.0) {
            return;
        }
        std::printf("\nProperty text of %zu bytes; strlen+memcpy pass: %.1f MB/s\n",
                    ConfigurationText().size(), baseline->second / 1e6);
        for (const auto& [name, rate] : m_bytesPerSecond) {
            if (name != baseline->first) {
                std::printf("%-18s %9.1f MB/s  %6.4f of strlen+memcpy (1:%.0f)\n", name.c_str(), rate / 1e6,
                            rate / baseline->second, baseline->second / rate);
            }
        }
    }

private:
    std::map<std::string, double> m_bytesPerSecond;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
