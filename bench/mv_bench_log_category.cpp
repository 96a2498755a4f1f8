// Cost of one category log line as the driver writes it, through the device
// layer singleton: with logging off (the singleton look-up and the category
// check) and with the file channel on (format, time stamp, prefix and the
// kept line, under the log's mutex). Every result also reports its cost in
// plain snprintf calls of the same line, timed in batches beside the lines
// in the same iterations ("snprintf_calls", 1 = as costly), the floor that
// formatting a line cannot beat.
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "UTlLogFile.h"

#include "MvBenchCallLine.h"

#include <benchmark/benchmark.h>

namespace {

using Line = MvBenchCallLine;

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

void WriteCallLine()
{
    DDrLogApi(Line::Handle, Line::Format, Line::Handle, Line::Channel, Line::Range, Line::ChannelName);
    benchmark::ClobberMemory();
}

void BM_CategoryLineOff(benchmark::State& state)
{
    SingletonLog log(false);
    Line::TimeBesideSnprintf(
        state, [] { WriteCallLine(); }, [] {});
}
BENCHMARK(BM_CategoryLineOff)->UseManualTime();

void BM_CategoryLineFileChannel(benchmark::State& state)
{
    SingletonLog log(true);
    Line::TimeBesideSnprintf(
        state, [] { WriteCallLine(); }, [&log] { log.Clear(); });
}
BENCHMARK(BM_CategoryLineFileChannel)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
