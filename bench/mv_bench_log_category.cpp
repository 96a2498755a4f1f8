// Cost of one category log line as the driver writes it, through the device
// layer singleton: with logging off (the singleton look-up and the category
// check) and with the file channel on (format, time stamp, prefix and the
// kept line, under the log's mutex). Every result also reports its cost in
// plain snprintf calls of the same line measured in the same run
// ("snprintf_calls", 1 = as costly), the floor that formatting a line cannot
// beat.
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "UTlLogFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int32_t Handle = 0x12;
constexpr int32_t Channel = 2;
constexpr double Range = 0.5;
constexpr const char* ChannelName = "Channel2";
constexpr const char* CallFormat = "MorvnD1_ConfigVertical(0x%x, %d, %f, %s)\n";
// Kept lines are dropped this often, outside the timing, so that memory
// stays bounded however long the run.
constexpr int64_t LinesBetweenClears = 1 << 16;

// Seconds per snprintf of the call line, measured once.
double SnprintfSeconds()
{
    static const double seconds = [] {
        constexpr int Rounds = 200000;
        char line[8192];
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < Rounds; ++round) {
            std::snprintf(line, sizeof line, CallFormat, Handle, Channel, Range, ChannelName);
            benchmark::DoNotOptimize(line);
            benchmark::ClobberMemory();
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / Rounds;
    }();
    return seconds;
}

// Times the benchmark loop of one run, to set it beside snprintf.
class RelativeCost
{
public:
    explicit RelativeCost(benchmark::State& state) : m_state(state), m_start(std::chrono::steady_clock::now())
    {}

    ~RelativeCost()
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
        const double iterations = static_cast<double>(m_state.iterations());
        m_state.SetItemsProcessed(m_state.iterations());
        m_state.counters["snprintf_calls"] =
            iterations > 0.0 ? elapsed.count() / (iterations * SnprintfSeconds()) : 0.0;
    }

private:
    benchmark::State& m_state;
    std::chrono::steady_clock::time_point m_start;
};

// The singleton with only the API category and, when asked, the file
// channel on. The file channel is switched off again before the singleton
// goes, so that no "MvDrv4.log" is saved into the working folder.
class SingletonLog
{
public:
    explicit SingletonLog(bool fileChannel) : m_io(DDrIOInterface::Get())
    {
        for (const char* name :
             {"logMvDrv4StdOutEnabled", "logMvDrv4CallBackEnabled", "logIOControlEnabled",
              "logRegistersEnabled", "logCalibrationEnabled", "logTOR866Enabled", "logErrorsEnabled",
              "logTRcInstrEnabled", "logTRcManagerEnabled", "logVmeEnabled", "logUserEnabled"}) {
            m_io->SetAttrLong(0, name, 0, false);
        }
        m_io->SetAttrLong(0, "logMvDrv4FileEnabled", fileChannel ? 1 : 0, false);
        m_io->SetAttrLong(0, "logApiEnabled", fileChannel ? 1 : 0, false);
        UTlAttrA* attribute = nullptr;
        m_io->GetAttr(0, "logMvDrv4File", MvAttrVisibilityPrivate, attribute);
        m_fileLog = dynamic_cast<UTlLogFile*>(attribute);
    }

    ~SingletonLog()
    {
        m_io->SetAttrLong(0, "logMvDrv4FileEnabled", 0, false);
        DDrIOInterface::Delete(false);
    }

    void Clear()
    {
        if (m_fileLog != nullptr) {
            m_fileLog->Clear();
        }
    }

private:
    DDrIOInterface* m_io;
    UTlLogFile* m_fileLog = nullptr;
};

void BM_SnprintfLine(benchmark::State& state)
{
    const RelativeCost cost(state);
    char line[8192];
    for (auto _ : state) {
        std::snprintf(line, sizeof line, CallFormat, Handle, Channel, Range, ChannelName);
        benchmark::DoNotOptimize(line);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfLine);

void BM_CategoryLineOff(benchmark::State& state)
{
    SingletonLog log(false);
    const RelativeCost cost(state);
    for (auto _ : state) {
        DDrLogApi(Handle, CallFormat, Handle, Channel, Range, ChannelName);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CategoryLineOff);

void BM_CategoryLineFileChannel(benchmark::State& state)
{
    SingletonLog log(true);
    int64_t lines = 0;
    const RelativeCost cost(state);
    for (auto _ : state) {
        DDrLogApi(Handle, CallFormat, Handle, Channel, Range, ChannelName);
        if (++lines == LinesBetweenClears) {
            state.PauseTiming();
            log.Clear();
            lines = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_CategoryLineFileChannel);

} // namespace

BENCHMARK_MAIN();
