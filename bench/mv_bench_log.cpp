// Cost of one driver log line, as an exported function writes its call line:
// with logging off (the category check alone) and with the file channel on
// (format, time stamp, prefix and the kept line, under the log's mutex).
// Every result also reports its cost in plain snprintf calls of the same
// line, timed in batches beside the lines in the same iterations
// ("snprintf_calls", 1 = as costly), the floor that formatting a line
// cannot beat.
#include "DDrLogFile.h"
#include "DDrStatus.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include "MvBenchCallLine.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>

namespace {

using Line = MvBenchCallLine;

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

void WriteCallLine(DriverLog& log)
{
    LogApi(log.Log(), Line::Handle, Line::Format, Line::Handle, Line::Channel, Line::Range,
           Line::ChannelName);
    benchmark::ClobberMemory();
}

void BM_LogLineOff(benchmark::State& state)
{
    DriverLog log(false);
    Line::TimeBesideSnprintf(
        state, [&log] { WriteCallLine(log); }, [] {});
}
BENCHMARK(BM_LogLineOff)->UseManualTime();

void BM_LogLineFileChannel(benchmark::State& state)
{
    DriverLog log(true);
    Line::TimeBesideSnprintf(
        state, [&log] { WriteCallLine(log); }, [&log] { log.Clear(); });
}
BENCHMARK(BM_LogLineFileChannel)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
