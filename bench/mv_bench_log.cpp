// Cost of one driver log line, as an exported function writes its call line:
// with logging off (the category check alone) and with the file channel on
// (format, time stamp, prefix and the kept line, under the log's mutex).
// Every result also reports its cost in plain snprintf calls of the same
// line measured in the same run ("snprintf_calls", 1 = as costly), the floor
// that formatting a line cannot beat.
#include "DDrLogFile.h"
#include "DDrStatus.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdarg>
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

// As the category function of the API lines does it: nothing is formatted
// while the category is off.
void LogApi(DDrLogFile& log, int32_t number, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogApi(DDrLogFile& log, int32_t number, const char* format, ...)
{
    if (!log.IsApiCallLogEnabled()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    log.AddAPI(number, format, arguments);
    va_end(arguments);
}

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

class DriverLog
{
public:
    explicit DriverLog(bool fileChannel) : m_list(0), m_log(m_list)
    {
        m_list.SetAttrLong(0, "logMvDrv4StdOutEnabled", 0, false);
        m_list.SetAttrLong(0, "logMvDrv4CallBackEnabled", 0, false);
        m_list.SetAttrLong(0, "logMvDrv4FileEnabled", fileChannel ? 1 : 0, false);
        m_list.SetAttrLong(0, "logApiEnabled", fileChannel ? 1 : 0, false);
        UTlAttrA* attribute = nullptr;
        m_list.GetAttr(0, "logMvDrv4File", MvAttrVisibilityPrivate, attribute);
        m_fileLog = dynamic_cast<UTlLogFile*>(attribute);
    }

    DDrLogFile& Log() { return m_log; }
    void Clear() { m_fileLog->Clear(); }

private:
    UTlAttrList m_list;
    DDrLogFile m_log;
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

void BM_LogLineOff(benchmark::State& state)
{
    DriverLog log(false);
    const RelativeCost cost(state);
    for (auto _ : state) {
        LogApi(log.Log(), Handle, CallFormat, Handle, Channel, Range, ChannelName);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LogLineOff);

void BM_LogLineFileChannel(benchmark::State& state)
{
    DriverLog log(true);
    int64_t lines = 0;
    const RelativeCost cost(state);
    for (auto _ : state) {
        LogApi(log.Log(), Handle, CallFormat, Handle, Channel, Range, ChannelName);
        if (++lines == LinesBetweenClears) {
            state.PauseTiming();
            log.Clear();
            lines = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_LogLineFileChannel);

} // namespace

BENCHMARK_MAIN();
