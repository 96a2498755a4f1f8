#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "LogTestFolder.h"
#include "DDrDevice.h"
#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrLogCategoryLines.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlLogFile.h"

// The category functions end to end through the singleton, each line caught
// on the callback channel: no file is written, whatever the environment of
// the test process switched on, since every switch starts at 0 here.
namespace driver_log_category_test {

using namespace driver_log_category_lines;
using Lines = std::vector<std::string>;

const char* const Switches[] = {"logMvDrv4FileEnabled",  "logMvDrv4StdOutEnabled", "logMvDrv4CallBackEnabled",
                                "logIOControlEnabled",   "logRegistersEnabled",    "logApiEnabled",
                                "logCalibrationEnabled", "logTOR866Enabled",       "logErrorsEnabled",
                                "logTRcInstrEnabled",    "logTRcManagerEnabled",   "logVmeEnabled",
                                "logUserEnabled"};

struct CategoryQuery
{
    const char* switchAlias;
    bool (*isOn)();
};

const CategoryQuery Queries[] = {
    {"logApiEnabled", &DDrLog::IsApiCallLogEnabled},
    {"logIOControlEnabled", &DDrLog::IsIOCtrlLogEnabled},
    {"logRegistersEnabled", &DDrLog::IsRegistersLogEnabled},
    {"logCalibrationEnabled", &DDrLog::IsCalibrationLogEnabled},
    {"logTOR866Enabled", &DDrLog::IsTorLogEnabled},
    {"logErrorsEnabled", &DDrLog::IsErrLogEnabled},
    {"logTRcInstrEnabled", &DDrLog::IsTRcInstrLogEnabled},
    {"logTRcManagerEnabled", &DDrLog::IsDDrManagerLogEnabled},
    {"logVmeEnabled", &DDrLog::IsVmeLogEnabled},
    {"logUserEnabled", &DDrLog::IsUserLogEnabled},
};

Lines g_delivered;

ViInt32 CollectLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_delivered.emplace_back(line);
    return 0;
}

class DDrLogCategoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
        m_io = DDrIOInterface::Get();
        for (const char* name : Switches) {
            Switch(name, 0);
        }
        Switch("logMvDrv4CallBackEnabled", 1);
        ASSERT_EQ(m_io->SetAttrCallBackString(0, "logMvDrv4File", CollectLine, nullptr).GetCode(),
                  VI_SUCCESS);
        g_delivered.clear();
        DDrDevice::CloseAll();
        m_devices = std::make_unique<LogDevices>();
    }

    void TearDown() override
    {
        m_devices.reset();
        DDrIOInterface::Delete(false);
    }

    void Switch(const char* name, int32_t value)
    {
        ASSERT_EQ(m_io->SetAttrLong(0, name, value, false).GetCode(), VI_SUCCESS) << name;
    }

    static Lines Delivered()
    {
        const Lines lines = LogTestFolder::WithoutTime(g_delivered);
        g_delivered.clear();
        return lines;
    }

    DDrIOInterface* m_io = nullptr;
    std::unique_ptr<LogDevices> m_devices;
};

// Each switch alone lets through exactly its own lines, and only its own
// query reports it on.
TEST_F(DDrLogCategoryTest, EachSwitchLetsThroughItsOwnLines)
{
    for (const CategoryQuery& query : Queries) {
        SCOPED_TRACE(query.switchAlias);
        Switch(query.switchAlias, 1);
        WriteEveryCategory(*m_devices);
        std::string const on = query.switchAlias;
        EXPECT_EQ(Delivered(), ExpectedLines([&](const std::string& alias) { return alias == on; }));
        for (const CategoryQuery& other : Queries) {
            EXPECT_EQ(other.isOn(), other.switchAlias == on) << other.switchAlias;
        }
        Switch(query.switchAlias, 0);
    }
}

TEST_F(DDrLogCategoryTest, EveryCategoryOffFormatsNothingAndOnlyOneIsOn)
{
    WriteEveryCategory(*m_devices);
    EXPECT_TRUE(g_delivered.empty());
    for (const CategoryQuery& query : Queries) {
        Switch(query.switchAlias, 2);
        EXPECT_FALSE(query.isOn()) << query.switchAlias;
    }
    WriteEveryCategory(*m_devices);
    EXPECT_TRUE(g_delivered.empty());
}

TEST_F(DDrLogCategoryTest, RegisterSwitchOfTheCGroup)
{
    DDrLog::SetIsRegLogEnabled(true);
    int32_t value = -1;
    EXPECT_EQ(m_io->GetAttrLong(0, "logRegistersEnabled", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 1);
    rw_log("after %s\n", "switch");
    EXPECT_EQ(Delivered(), Lines{"DevNbr: after switch\n"});
    DDrLog::SetIsRegLogEnabled(false);
    EXPECT_EQ(m_io->GetAttrLong(0, "logRegistersEnabled", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 0);
}

TEST_F(DDrLogCategoryTest, CategoryFunctionCreatesTheSingleton)
{
    ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), VI_SUCCESS);
    ASSERT_EQ(DDrIOInterface::GetButDontAllocate(), nullptr);
    DDrLogUser("creates\n");
    EXPECT_NE(DDrIOInterface::GetButDontAllocate(), nullptr);
    EXPECT_TRUE(g_delivered.empty());
}

TEST_F(DDrLogCategoryTest, StatusLineOnlyForNonZeroCodes)
{
    Switch("logApiEnabled", 1);
    EXPECT_EQ(DDrStatus().DDrLogApi_status(), VI_SUCCESS);
    EXPECT_TRUE(g_delivered.empty());
    EXPECT_EQ(DDrStatus(MORVANE_WARN_SETUP_ADAPTED).DDrLogApi_status(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(DDrStatus(0xBFFA4FFE).DDrLogApi_status(), static_cast<int32_t>(0xBFFA4FFE));
    const Lines lines = Delivered();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("API: Previous API call returned a non 0 value: 0x3ffa", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1],
              "API: Previous API call returned a non 0 value: 0xbffa4ffe (Unknown Error 0xBFFA4FFE)\n");
    Switch("logApiEnabled", 0);
    EXPECT_EQ(DDrStatus(MORVANE_ERROR_ALREADY_OPEN).DDrLogApi_status(), MORVANE_ERROR_ALREADY_OPEN);
    EXPECT_TRUE(g_delivered.empty());
}

// A status that is the last file error carries the system's reason, and an
// unknown file error number first writes its manager line.
TEST_F(DDrLogCategoryTest, FileErrorLinesOfTheStatusLine)
{
    LogTestFolder folder;
    ASSERT_TRUE(folder.IsValid());
    UTlFile directory(true);
    ASSERT_FALSE(directory.fopen(folder.Path().string(), "w"));
    ASSERT_EQ(directory.GetLastErrorNumber(), EISDIR);
    Switch("logApiEnabled", 1);
    Switch("logTRcManagerEnabled", 1);
    EXPECT_EQ(DDrStatus(MORVANE_ERROR_OTHER_WINDOWS_ERROR).DDrLogApi_status(),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    char manager[128];
    std::snprintf(manager, sizeof manager,
                  "DDrManager: UTlFile::GlobalGetLastErrorAsMorvaneError, Other windows error: 0x%X\n",
                  EISDIR);
    const Lines lines = Delivered();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), manager);
    EXPECT_EQ(lines.back(),
              "API: Previous API call returned a non 0 value: 0xbffa4c02 (ERROR: Other Windows Error '" +
                  folder.Path().string() + "' (Is a directory))\n");
}

TEST_F(DDrLogCategoryTest, CalibrationEchoGoesToTheCalibrationCategory)
{
    UTlLogFile calibration("m_calibrationLog", "calibrationLog", UTlLogFile::OptionEchoToCalibration, 0);
    EXPECT_EQ(calibration.Append("gain 1.5").GetCode(), VI_SUCCESS);
    EXPECT_TRUE(g_delivered.empty());
    Switch("logCalibrationEnabled", 1);
    EXPECT_EQ(calibration.Append("offset %d").GetCode(), VI_SUCCESS);
    EXPECT_EQ(calibration.Append("CalDevNbr", 3, "prefixed\n").GetCode(), VI_SUCCESS);
    UTlLogFile silent("m_silentLog", "silentLog", 0, 0);
    EXPECT_EQ(silent.Append("not echoed").GetCode(), VI_SUCCESS);
    EXPECT_EQ(Delivered(), (Lines{"Cal: offset %d", "Cal: prefixed\n"}));
}

TEST_F(DDrLogCategoryTest, StandardErrorChannelShowsTheTextAlone)
{
    Switch("logMvDrv4CallBackEnabled", 0);
    Switch("logMvDrv4StdOutEnabled", 1);
    Switch("logUserEnabled", 1);
    testing::internal::CaptureStderr();
    DDrLogUser("plain %d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain 7\n");
    EXPECT_TRUE(g_delivered.empty());
}

} // namespace driver_log_category_test
