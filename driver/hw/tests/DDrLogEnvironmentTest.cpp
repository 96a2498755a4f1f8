#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LogTestChild.h"
#include "LogTestFolder.h"
#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrLogCategoryLines.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"

// The driver log's environment switches end to end, through the singleton
// and its save at deletion. Each case runs this executable again in a child
// process of its own, in a fresh folder, with the parent's environment less
// every MVDRV_ switch plus the case's: the log's option word is read once per
// process, so only a fresh process shows what an environment does.
namespace driver_log_environment_end_to_end_test {

using namespace driver_log_category_lines;
using Lines = std::vector<std::string>;

constexpr const char* ScenarioVariable = "MV_HW_LOG_SCENARIO";
constexpr const char* ScenarioFilter = "--gtest_filter=DDrLogEnvironmentScenario.Run";

Lines WithoutLineFeeds(Lines lines)
{
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
    }
    return lines;
}

// The lines every category function writes with the given switches on.
Lines ExpectedWith(const std::set<std::string>& on)
{
    return WithoutLineFeeds(ExpectedLines([&](const std::string& alias) { return on.count(alias) != 0; }));
}

class DDrLogEnvironmentTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    void Run(const std::string& scenario, const Lines& variables)
    {
        EXPECT_EQ(LogTestChild::Run(m_folder, ScenarioVariable, scenario, {ScenarioFilter}, variables), 0)
            << "child output:\n"
            << m_folder.Read("stdout.txt") << "child errors:\n"
            << m_folder.Read("stderr.txt");
    }

    Lines Saved(const std::string& name) const { return LogTestFolder::WithoutTime(m_folder.Lines(name)); }

    LogTestFolder m_folder;
};

TEST_F(DDrLogEnvironmentTest, EveryCategoryReachesTheSavedLog)
{
    Run("writeAll", {"MVDRV_SPYFILE=1", "MVDRV_APISPY=1", "MVDRV_DDRSPY=true", "MVDRV_REGSPY=YES",
                     "MVDRV_CALSPY=y", "MVDRV_TORSPY=Y", "MVDRV_ERRSPY=True", "MVDRV_INSTSPY=yEs",
                     "MVDRV_MGRSPY=TRUE", "MVDRV_VMESPY=1", "MVDRV_USERSPY=1"});
    const Lines expected =
        ExpectedWith({"logApiEnabled", "logIOControlEnabled", "logRegistersEnabled", "logCalibrationEnabled",
                      "logTOR866Enabled", "logErrorsEnabled", "logTRcInstrEnabled", "logTRcManagerEnabled",
                      "logVmeEnabled", "logUserEnabled"});
    ASSERT_EQ(expected.size(), 16u);
    EXPECT_EQ(Saved("MvDrv4.log"), expected);
    EXPECT_FALSE(m_folder.Exists("MvDrv4.tmp.log"));
    EXPECT_EQ(m_folder.Read("stderr.txt"), "");
}

TEST_F(DDrLogEnvironmentTest, EachSwitchingOfTheEnvironment)
{
    struct Case
    {
        Lines variables;
        std::set<std::string> categoriesOn;
    };
    const Case cases[] = {
        {{"MVDRV_DEBUG=yes"}, {"logApiEnabled", "logTRcManagerEnabled"}},
        {{"MVDRV_SPYFILE=1", "MVDRV_APISPY=1 ", "MVDRV_REGSPY=on", "MVDRV_CALSPY=", "MVDRV_VMESPY=y",
          "MVDRV_USERSPY=TRUE"},
         {"logVmeEnabled", "logUserEnabled"}},
        {{"MVDRV_SPYFILE=yes", "MVDRV_ERRSPY=1", "MVDRV_INSTSPY=1", "MVDRV_DEBUG=no"},
         {"logErrorsEnabled", "logTRcInstrEnabled"}},
        {{"MVDRV_SPYFILE=1", "MVDRV_DDRSPY=1", "MVDRV_TORSPY=1"},
         {"logIOControlEnabled", "logTOR866Enabled"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(testing::PrintToString(entry.variables));
        Run("writeAll", entry.variables);
        EXPECT_EQ(Saved("MvDrv4.log"), ExpectedWith(entry.categoriesOn));
        std::filesystem::remove(m_folder.PathOf("MvDrv4.log"));
    }
}

TEST_F(DDrLogEnvironmentTest, NothingWrittenWithoutTheFileChannel)
{
    Run("writeAll", {"MVDRV_APISPY=1", "MVDRV_USERSPY=1", "MVDRV_SPYCBK=1"});
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
    EXPECT_FALSE(m_folder.Exists("MvDrv4.tmp.log"));
    EXPECT_EQ(m_folder.Read("stderr.txt"), "");
    Run("writeAll", {});
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
    EXPECT_FALSE(m_folder.Exists("MvDrv4.tmp.log"));
    EXPECT_EQ(m_folder.Read("stderr.txt"), "");
}

TEST_F(DDrLogEnvironmentTest, StandardErrorChannelShowsTheTextsAlone)
{
    Run("writeAll", {"MVDRV_SPYERR=1", "MVDRV_USERSPY=1", "MVDRV_ERRSPY=1"});
    EXPECT_EQ(m_folder.Read("stderr.txt"), "err -1\nerr\nuser 4000000000\n");
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
}

TEST_F(DDrLogEnvironmentTest, AutoWriteGoesToTheTemporaryLogOnly)
{
    m_folder.Write("MvDrv4.tmp.log", "stale\n");
    Run("writeAll", {"MVDRV_LOGAUTOWRITE=1", "MVDRV_SPYFILE=1", "MVDRV_ERRSPY=1", "MVDRV_MGRSPY=1"});
    EXPECT_EQ(Saved("MvDrv4.tmp.log"), ExpectedWith({"logErrorsEnabled", "logTRcManagerEnabled"}));
    EXPECT_FALSE(m_folder.Exists("MvDrv4.log"));
}

// Each life of the singleton has a log of its own, built from the
// environment and saved when that life ends.
TEST_F(DDrLogEnvironmentTest, EachLifeSavesItsOwnLog)
{
    Run("twoLives", {"MVDRV_SPYFILE=1", "MVDRV_APISPY=1"});
    EXPECT_EQ(Saved("MvDrv4.log"), (Lines{"API 0x1: first life", "User message: switched on by attribute"}));
    EXPECT_EQ(Saved("second/MvDrv4.log"), Lines{"API 0x2: second life"});
}

// The foundations' lines reach the log also when they come first, before
// any category function has built the singleton.
TEST_F(DDrLogEnvironmentTest, FoundationLinesBuildTheSingletonToo)
{
    Run("foundationFirst", {"MVDRV_SPYFILE=1", "MVDRV_APISPY=1", "MVDRV_MGRSPY=1"});
    EXPECT_EQ(Saved("MvDrv4.log"),
              (Lines{"API: Previous API call returned a non 0 value: 0xbffa4840 (ERROR: File already open)",
                     "DDrManager: UTlFunc::WinToMorvaneError, Other windows error: 0x5"}));
}

// The scenarios, run only inside the children.

void FoundationFirstScenario()
{
    EXPECT_EQ(DDrStatus(MORVANE_ERROR_ALREADY_OPEN).DDrLogApi_status(), MORVANE_ERROR_ALREADY_OPEN);
    EXPECT_EQ(UTlFunc::WinToMorvaneError(5), MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
}

void WriteAllScenario()
{
    DDrIOInterface::Get();
    const LogDevices devices;
    WriteEveryCategory(devices);
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
}

void TwoLivesScenario()
{
    DDrLogApi(1, "first life\n");
    DDrLogUser("not yet switched on\n");
    ASSERT_EQ(DDrIOInterface::Get()->SetAttrLong(0, "logUserEnabled", 1, false).GetCode(), VI_SUCCESS);
    DDrLogUser("switched on by attribute\n");
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(UTlFile::mkdir("second"), 0);
    ASSERT_EQ(UTlFile::chdir("second"), 0);
    DDrLogUser("the attribute does not outlive its log\n");
    DDrLogApi(2, "second life\n");
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
}

TEST(DDrLogEnvironmentScenario, Run)
{
    const char* const scenario = std::getenv(ScenarioVariable);
    if (scenario == nullptr) {
        GTEST_SKIP() << "runs only in the child processes of DDrLogEnvironmentTest";
    }
    const std::map<std::string, std::function<void()>> scenarios = {
        {"writeAll", WriteAllScenario},
        {"twoLives", TwoLivesScenario},
        {"foundationFirst", FoundationFirstScenario}};
    const auto entry = scenarios.find(scenario);
    ASSERT_NE(entry, scenarios.end()) << scenario;
    entry->second();
}

} // namespace driver_log_environment_end_to_end_test
