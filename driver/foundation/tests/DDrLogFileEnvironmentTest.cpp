#include "DDrLogFile.h"
#include "DDrStatus.h"
#include "LogTestChild.h"
#include "LogTestFolder.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The environment switches of the driver log, each tried in a child process
// of its own: the option word is read once per process, so only a fresh
// process shows what an environment does to it. A child is this test
// executable run again with the scenario test alone, in a fresh folder, with
// the parent's environment less every MVDRV_ switch plus the scenario's.
namespace driver_log_environment_test {

using Lines = std::vector<std::string>;

constexpr const char* ScenarioVariable = "MV_LOG_TEST_SCENARIO";
constexpr const char* ScenarioFilter = "--gtest_filter=DDrLogFileScenario.Run";

class DDrLogFileEnvironmentTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    void Run(const std::string& scenario, const Lines& variables)
    {
        EXPECT_EQ(LogTestChild::Run(m_folder, ScenarioVariable, scenario, {ScenarioFilter, "--gtest_brief=1"},
                                    variables),
                  0)
            << "child output:\n"
            << m_folder.Read("stdout.txt") << "child errors:\n"
            << m_folder.Read("stderr.txt");
    }

    LogTestFolder m_folder;
};

TEST_F(DDrLogFileEnvironmentTest, SwitchesAreReadForEveryLog)
{
    Run("switches", {"MVDRV_APISPY=YES", "MVDRV_CALSPY=1 ", "MVDRV_REGSPY=on", "MVDRV_ERRSPY=y",
                     "MVDRV_TORSPY=True", "MVDRV_DDRSPY=1", "MVDRV_USERSPY=", "MVDRV_SPYCBK=1"});
    EXPECT_EQ(m_folder.Read("stderr.txt"), "MorvnD1_acquire(0x12)\n");
    EXPECT_EQ(LogTestFolder::WithoutTime(m_folder.Lines("MvDrv4.log")),
              (Lines{"API 0x3: Morvn_init(0x3)", "DDrManager: manager created"}));
    EXPECT_FALSE(m_folder.Exists("MvDrv4.tmp.log"));
}

TEST_F(DDrLogFileEnvironmentTest, AutoWriteIsReadOncePerProcess)
{
    m_folder.Write("MvDrv4.tmp.log", "stale\n");
    Run("autowrite", {"MVDRV_LOGAUTOWRITE=yes", "MVDRV_SPYFILE=1", "MVDRV_APISPY=1"});
    EXPECT_EQ(LogTestFolder::WithoutTime(m_folder.Lines("MvDrv4.tmp.log")), Lines{"API 0x2: second log"});
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
}

// Lines that go to the file as they come are not held in memory as well:
// nothing saves them there (no "MvDrv4.log" is written in this mode), and a
// long run with the register dump on would hold every line it logged.
TEST_F(DDrLogFileEnvironmentTest, AutoWriteHoldsNoLineInMemory)
{
    Run("autowritememory", {"MVDRV_LOGAUTOWRITE=1", "MVDRV_SPYFILE=1", "MVDRV_APISPY=1"});
    EXPECT_EQ(m_folder.Lines("MvDrv4.tmp.log").size(), 1000u);
    EXPECT_EQ(m_folder.Lines("kept.log").size(), 0u);
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
}

TEST_F(DDrLogFileEnvironmentTest, AutoFlushAppendsAndFlushesEachLine)
{
    m_folder.Write("MvDrv4.tmp.log", "former\n");
    Run("autoflush", {"MVDRV_LOGAUTOFLUSH=1", "MVDRV_LOGAPPEND=true", "MVDRV_SPYFILE=1"});
    const Lines lines = m_folder.Lines("MvDrv4.tmp.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "former");
    EXPECT_EQ(LogTestFolder::WithoutTime(Lines(lines.begin() + 1, lines.end())),
              (Lines{"User message: flushed", "User message: also flushed"}));
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
}

// The scenarios, run only inside the children.

std::vector<std::string> g_delivered;

ViInt32 CollectDelivered(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_delivered.emplace_back(line);
    return 0;
}

void Numbered(DDrLogFile& log, void (DDrLogFile::*writer)(int32_t, const char*, va_list), int32_t number,
              const char* format, ...) __attribute__((format(printf, 4, 5)));
void Numbered(DDrLogFile& log, void (DDrLogFile::*writer)(int32_t, const char*, va_list), int32_t number,
              const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    (log.*writer)(number, format, arguments);
    va_end(arguments);
}

void Plain(DDrLogFile& log, void (DDrLogFile::*writer)(const char*, va_list), const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Plain(DDrLogFile& log, void (DDrLogFile::*writer)(const char*, va_list), const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    (log.*writer)(format, arguments);
    va_end(arguments);
}

// The switches that are not 0, by name.
using On = std::map<std::string, int32_t>;

On Switches(const UTlAttrList& list)
{
    On values;
    for (const char* name :
         {"logMvDrv4FileEnabled", "logMvDrv4StdOutEnabled", "logMvDrv4CallBackEnabled", "logIOControlEnabled",
          "logRegistersEnabled", "logApiEnabled", "logCalibrationEnabled", "logTOR866Enabled",
          "logErrorsEnabled", "logTRcInstrEnabled", "logTRcManagerEnabled", "logVmeEnabled",
          "logUserEnabled"}) {
        int32_t value = -1;
        EXPECT_EQ(list.GetAttrLong(0, name, &value).GetCode(), VI_SUCCESS) << name;
        if (value != 0) {
            values[name] = value;
        }
    }
    return values;
}

Lines ReadLines(const char* path)
{
    std::ifstream stream(path, std::ios::binary);
    return LogTestFolder::SplitLines(
        {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()});
}

void SwitchesScenario()
{
    EXPECT_EQ(DDrLogFile::GetFlagsAppend(), 0);
    {
        UTlAttrList list(0);
        DDrLogFile log(list);
        EXPECT_EQ(Switches(list), (On{{"logMvDrv4CallBackEnabled", 1},
                                      {"logApiEnabled", 1},
                                      {"logErrorsEnabled", 1},
                                      {"logTOR866Enabled", 1},
                                      {"logIOControlEnabled", 1}}));
        EXPECT_TRUE(log.IsApiCallLogEnabled());
        EXPECT_FALSE(log.IsCalibrationLogEnabled());
        list.SetAttrCallBackString(0, "logMvDrv4File", CollectDelivered, nullptr);
        Numbered(log, &DDrLogFile::AddAPI, 0x12, "MorvnD1_acquire(0x%x)\n", 0x12);
        EXPECT_EQ(LogTestFolder::WithoutTime(g_delivered), Lines{"API 0x12: MorvnD1_acquire(0x12)\n"});
        EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
        EXPECT_FALSE(std::filesystem::exists(DDrLogFile::SaveFileName));
    }
    ::setenv("MVDRV_SPYERR", "TRUE", 1);
    ::setenv("MVDRV_APISPY", "on", 1);
    ::unsetenv("MVDRV_SPYCBK");
    {
        UTlAttrList list(0);
        DDrLogFile log(list);
        EXPECT_EQ(Switches(list), (On{{"logMvDrv4StdOutEnabled", 1},
                                      {"logErrorsEnabled", 1},
                                      {"logTOR866Enabled", 1},
                                      {"logIOControlEnabled", 1}}));
        Numbered(log, &DDrLogFile::AddAPI, 0x12, "MorvnD1_acquire(0x%x)\n", 0x12);
        EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
        EXPECT_FALSE(std::filesystem::exists(DDrLogFile::SaveFileName));
    }
    ::unsetenv("MVDRV_SPYERR");
    ::setenv("MVDRV_DEBUG", "y", 1);
    {
        UTlAttrList list(0);
        DDrLogFile log(list);
        EXPECT_EQ(Switches(list), (On{{"logMvDrv4FileEnabled", 1},
                                      {"logApiEnabled", 1},
                                      {"logTRcManagerEnabled", 1},
                                      {"logErrorsEnabled", 1},
                                      {"logTOR866Enabled", 1},
                                      {"logIOControlEnabled", 1}}));
        Numbered(log, &DDrLogFile::AddAPI, 3, "Morvn_init(0x%x)\n", 3);
        Plain(log, &DDrLogFile::AddDDrManager, "manager %s\n", "created");
        EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
    }
}

void AutoWriteScenario()
{
    EXPECT_EQ(DDrLogFile::GetFlagsAppend(), UTlLogFile::OptionAutoWrite);
    {
        UTlAttrList list(0);
        DDrLogFile log(list);
        EXPECT_EQ(Switches(list), (On{{"logMvDrv4FileEnabled", 1}, {"logApiEnabled", 1}}));
        Numbered(log, &DDrLogFile::AddAPI, 1, "first log\n");
        Numbered(log, &DDrLogFile::AddAPI, 1, "first log again\n");
        EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
    }
    EXPECT_EQ(LogTestFolder::WithoutTime(ReadLines(UTlLogFile::DefaultFileName)),
              (Lines{"API 0x1: first log", "API 0x1: first log again"}));
    ::unsetenv("MVDRV_LOGAUTOWRITE");
    ::unsetenv("MVDRV_SPYFILE");
    ::setenv("MVDRV_SPYCBK", "1", 1);
    EXPECT_EQ(DDrLogFile::GetFlagsAppend(), UTlLogFile::OptionAutoWrite);
    {
        UTlAttrList list(0);
        DDrLogFile log(list);
        EXPECT_EQ(Switches(list), (On{{"logMvDrv4CallBackEnabled", 1}, {"logApiEnabled", 1}}));
        Numbered(log, &DDrLogFile::AddAPI, 2, "second log\n");
        EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
    }
}

void AutoFlushScenario()
{
    EXPECT_EQ(DDrLogFile::GetFlagsAppend(),
              UTlLogFile::OptionAutoWrite | UTlLogFile::OptionFlushEachLine | UTlLogFile::OptionAppend);
    UTlAttrList list(0);
    DDrLogFile log(list);
    EXPECT_EQ(Switches(list), (On{{"logMvDrv4FileEnabled", 1}}));
    Plain(log, &DDrLogFile::AddUser, "flushed\n");
    const Lines written = ReadLines(UTlLogFile::DefaultFileName);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(LogTestFolder::WithoutTime(written[1]), "User message: flushed");
    Plain(log, &DDrLogFile::AddUser, "also flushed\n");
    EXPECT_EQ(ReadLines(UTlLogFile::DefaultFileName).size(), 3u);
    EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
}

void AutoWriteMemoryScenario()
{
    UTlAttrList list(0);
    DDrLogFile log(list);
    for (int32_t line = 0; line < 1000; ++line) {
        Numbered(log, &DDrLogFile::AddAPI, 1, "MorvnD1_acquire(0x%x) %d\n", 1, line);
    }
    // What the log holds for a save, written where the parent reads it.
    UTlAttrA* attribute = nullptr;
    list.GetAttr(0, "logMvDrv4File", MvAttrVisibilityPrivate, attribute);
    auto* const fileLog = dynamic_cast<UTlLogFile*>(attribute);
    ASSERT_NE(fileLog, nullptr);
    EXPECT_EQ(fileLog->Save("kept.log", true).GetCode(), VI_SUCCESS);
    EXPECT_EQ(log.Save().GetCode(), VI_SUCCESS);
}

TEST(DDrLogFileScenario, Run)
{
    const char* const scenario = std::getenv(ScenarioVariable);
    if (scenario == nullptr) {
        GTEST_SKIP() << "runs only in the child processes of DDrLogFileEnvironmentTest";
    }
    const std::map<std::string, std::function<void()>> scenarios = {
        {"switches", SwitchesScenario},
        {"autowrite", AutoWriteScenario},
        {"autoflush", AutoFlushScenario},
        {"autowritememory", AutoWriteMemoryScenario}};
    const auto entry = scenarios.find(scenario);
    ASSERT_NE(entry, scenarios.end()) << scenario;
    entry->second();
}

} // namespace driver_log_environment_test
