#include "DDrStatus.h"
#include "FileSizeLimit.h"
#include "LogTestFolder.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlFile.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace log_file_test {

constexpr int32_t TimeStamps = UTlLogFile::OptionTimeStamp;
constexpr int32_t AutoWrite = UTlLogFile::OptionAutoWrite;
constexpr int32_t FlushEachLine = UTlLogFile::OptionFlushEachLine;
constexpr int32_t AppendMode = UTlLogFile::OptionAppend;
constexpr int32_t Echo = UTlLogFile::OptionEchoToCalibration;

using Lines = std::vector<std::string>;

class UTlLogFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    // Saves the kept lines into the folder and reads them back.
    Lines Saved(const UTlLogFile& log, const std::string& name = "saved.log") const
    {
        EXPECT_EQ(log.Save(m_folder.PathOf(name).c_str(), true).GetCode(), VI_SUCCESS);
        return m_folder.Lines(name);
    }

    LogTestFolder m_folder;
};

struct Delivery
{
    std::string callBack;
    std::string attribute;
    std::string line;
};

std::vector<Delivery> g_deliveries;

ViInt32 FirstCallBack(const MvAttrDescStruct* descriptor, void*, ViConstString line)
{
    g_deliveries.push_back({"first", descriptor->name, line});
    return 0;
}

ViInt32 SecondCallBack(const MvAttrDescStruct* descriptor, void*, ViConstString line)
{
    g_deliveries.push_back({"second", descriptor->name, line});
    return 0;
}

ViInt32 FailingCallBack(const MvAttrDescStruct*, void*, ViConstString)
{
    return 1;
}

ViInt32 ThrowingCallBack(const MvAttrDescStruct*, void*, ViConstString)
{
    throw std::runtime_error("client fault");
}

std::vector<std::string> g_echoes;

void RecordEcho(const char* line)
{
    g_echoes.emplace_back(line);
}

TEST_F(UTlLogFileTest, LinesCarryTimePrefixAndDeviceNumber)
{
    UTlLogFile log("m_log", "logTest", TimeStamps, 0);
    log.Append("Cal", UTlLogFile::NoDevice, "no device\n");
    log.Append("CalDevNbr", 3, "device three\n");
    log.Append("API", 0x12, "MorvnD1_acquire(0x12)\n");
    log.Append("DevNbr", -2, "odd device\n");
    log.Append("plain text\n");
    EXPECT_EQ(LogTestFolder::WithoutTime(log.Get()), "plain text\n");
    EXPECT_EQ(LogTestFolder::WithoutTime(Saved(log)),
              (Lines{"Cal: no device", "CalDevNbr 0x3: device three", "API 0x12: MorvnD1_acquire(0x12)",
                     "DevNbr 0xFFFFFFFE: odd device", "plain text"}));
}

TEST_F(UTlLogFileTest, WithoutTimeStampsALineIsTheTextAlone)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    log.Append("API", 0x12, "first\n");
    log.Append("second\n");
    EXPECT_STREQ(log.Get(), "second\n");
    EXPECT_EQ(Saved(log), (Lines{"first", "second"}));
}

TEST_F(UTlLogFileTest, SaveWritesEveryLineAndKeepsThem)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    log.Append("one ");
    log.Append("line\n");
    log.Append("two\n");
    EXPECT_EQ(Saved(log, "a.log"), (Lines{"one line", "two"}));
    EXPECT_EQ(Saved(log, "a.log"), (Lines{"one line", "two"}));
    log.Clear();
    EXPECT_STREQ(log.Get(), "");
    EXPECT_EQ(Saved(log, "a.log"), Lines{});
}

TEST_F(UTlLogFileTest, AppendModeSavesBehindTheFormerContent)
{
    UTlLogFile log("m_log", "logTest", AppendMode, 0);
    m_folder.Write("a.log", "former\n");
    log.Append("new\n");
    EXPECT_EQ(Saved(log, "a.log"), (Lines{"former", "new"}));
}

TEST_F(UTlLogFileTest, SaveIntoAMissingFolderFailsAndKeepsTheLines)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    log.Append("kept\n");
    const std::string missing = m_folder.PathOf("missing/a.log");
    EXPECT_EQ(log.Save(missing.c_str(), true).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), MORVANE_ERROR_FILE_NOT_FOUND);
    std::string text;
    EXPECT_NE(UTlFile::GetLastErrorAsString(text).find(missing), std::string::npos);
    EXPECT_EQ(Saved(log), Lines{"kept"});
}

TEST_F(UTlLogFileTest, UnrecordedSaveFailureIsStillReported)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    log.Append("kept\n");
    // Leaves a recorded error of another kind behind.
    UTlFile other(true);
    ASSERT_FALSE(other.fopen(m_folder.Path().string(), "w"));
    const int32_t recorded = UTlFile::GlobalGetLastErrorAsMorvaneError();
    ASSERT_NE(recorded, MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(log.Save(m_folder.PathOf("missing/a.log").c_str(), false).GetCode(),
              MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UTlFile::GlobalGetLastErrorAsMorvaneError(), recorded);
}

TEST_F(UTlLogFileTest, SaveOntoAFullDeviceFails)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    UTlLogFile log("m_log", "logTest", 0, 0);
    log.Append("line\n");
    EXPECT_EQ(log.Save("/dev/full", false).GetCode(), MORVANE_ERROR_OTHER_WINDOWS_ERROR);
}

TEST_F(UTlLogFileTest, FailedSaveLeavesTheFormerLog)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    for (int line = 0; line < 50; ++line) {
        log.Printf("%d %s\n", line, std::string(100, 'x').c_str());
    }
    m_folder.Write("a.log", "former\n");
    const std::string path = m_folder.PathOf("a.log");
    EXPECT_EQ(UnderFileSizeLimit(1000, [&] { return log.Save(path.c_str(), false).GetCode(); }),
              MORVANE_ERROR_OTHER_WINDOWS_ERROR);
    EXPECT_EQ(m_folder.Read("a.log"), "former\n");
    EXPECT_EQ(Saved(log, "a.log").size(), 50u);
}

TEST_F(UTlLogFileTest, AutoWriteReportsLinesTheFileDidNotTake)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    // Flushed, the first line fails; buffered, the line that fills the
    // buffer, which takes more lines than the longest line of the driver log.
    constexpr size_t LineCount = 200;
    for (const int32_t options : {AutoWrite | FlushEachLine, AutoWrite}) {
        SCOPED_TRACE(options);
        UTlLogFile log("m_log", "logTest", options, 0, "/dev/full");
        log.SetCallBackString(FirstCallBack, nullptr);
        g_deliveries.clear();
        size_t failed = 0;
        for (size_t line = 0; line < LineCount; ++line) {
            const int32_t code = log.Append(std::string(100, 'x').append("\n").c_str()).GetCode();
            if (code != VI_SUCCESS) {
                EXPECT_EQ(code, MORVANE_ERROR_OTHER_WINDOWS_ERROR);
                failed += 1;
            }
        }
        EXPECT_GE(failed, 1u);
        EXPECT_EQ(failed == LineCount, options == (AutoWrite | FlushEachLine));
        EXPECT_EQ(g_deliveries.size(), LineCount);
        EXPECT_EQ(Saved(log).size(), LineCount);
    }
}

TEST_F(UTlLogFileTest, PrintfCutsLongOutputAndAppendsIt)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    const std::string longText(2000, 'x');
    EXPECT_EQ(log.Printf("%d: %s", 42, longText.c_str()).GetCode(), VI_SUCCESS);
    const std::string line = log.Get();
    EXPECT_EQ(line.size(), 1023u);
    EXPECT_EQ(line.substr(0, 6), "42: xx");
}

// A cut line of a calibration log keeps the line feed its format ends
// with, so the next line stays a line of its own.
TEST_F(UTlLogFileTest, PrintfCutKeepsTheLineFeedOfItsFormat)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    const std::string longText(2000, 'x');
    log.Printf("%s\n", longText.c_str());
    log.Printf("next\n");
    EXPECT_EQ(Saved(log), (Lines{std::string(1022, 'x'), "next"}));
}

TEST_F(UTlLogFileTest, PrintfReportsSuccessEvenWhenACallBackFails)
{
    UTlLogFile log("m_log", "logTest", 0, 0);
    log.SetCallBackString(FailingCallBack, nullptr);
    EXPECT_EQ(log.Printf("%s\n", "text").GetCode(), VI_SUCCESS);
    EXPECT_EQ(log.Append("text\n").GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);
}

TEST_F(UTlLogFileTest, CallBacksReceiveEveryLineNewestFirst)
{
    UTlLogFile log("m_logFile", "logMvDrv4File", TimeStamps, 0);
    log.SetCallBackString(FirstCallBack, nullptr);
    log.SetCallBackString(SecondCallBack, nullptr);
    g_deliveries.clear();
    EXPECT_EQ(log.Append("API", 1, "call(1)\n").GetCode(), VI_SUCCESS);
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[0].callBack, "second");
    EXPECT_EQ(g_deliveries[1].callBack, "first");
    for (const Delivery& delivery : g_deliveries) {
        EXPECT_EQ(delivery.attribute, "m_logFile");
        EXPECT_EQ(LogTestFolder::WithoutTime(delivery.line), "API 0x1: call(1)\n");
    }

    log.SetCallUserCallBack(false);
    g_deliveries.clear();
    log.Append("API", 1, "quiet\n");
    EXPECT_TRUE(g_deliveries.empty());
    EXPECT_EQ(LogTestFolder::WithoutTime(Saved(log)), (Lines{"API 0x1: call(1)", "API 0x1: quiet"}));
}

TEST_F(UTlLogFileTest, FailingOrThrowingCallBackGivesItsStatus)
{
    UTlLogFile failing("m_log", "logTest", 0, 0);
    failing.SetCallBackString(FailingCallBack, nullptr);
    EXPECT_EQ(failing.Append("p", 1, "text\n").GetCode(), MORVANE_ERROR_ATTR_CALLBACK_STATUS);

    UTlLogFile throwing("m_log", "logTest", 0, 0);
    throwing.SetCallBackString(FailingCallBack, nullptr);
    throwing.SetCallBackString(ThrowingCallBack, nullptr);
    EXPECT_EQ(throwing.Append("text\n").GetCode(), MORVANE_ERROR_ATTR_CALLBACK_EXCEPTION);
    EXPECT_EQ(Saved(throwing), Lines{"text"});
}

TEST_F(UTlLogFileTest, LinesNotForSaveOnlyReachTheCallBacks)
{
    const std::string path = m_folder.PathOf("auto.log");
    UTlLogFile log("m_log", "logTest", AutoWrite | FlushEachLine, 0, path.c_str());
    log.SetCallBackString(FirstCallBack, nullptr);
    log.SetIsForSave(false);
    g_deliveries.clear();
    log.Append("p", 1, "passing\n");
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].line, "passing\n");
    EXPECT_EQ(m_folder.Read("auto.log"), "");
    EXPECT_EQ(Saved(log), Lines{});

    log.SetCallUserCallBack(false);
    log.Append("p", 1, "dropped\n");
    EXPECT_STREQ(log.Get(), "passing\n");
}

TEST_F(UTlLogFileTest, AutoWriteTruncatesAtStartAndFlushesEachLine)
{
    m_folder.Write("auto.log", "stale\n");
    const std::string path = m_folder.PathOf("auto.log");
    UTlLogFile log("m_log", "logTest", AutoWrite | FlushEachLine, 0, path.c_str());
    EXPECT_EQ(m_folder.Read("auto.log"), "");
    log.Append("first\n");
    EXPECT_EQ(m_folder.Lines("auto.log"), Lines{"first"});
    log.Append("second\n");
    EXPECT_EQ(m_folder.Lines("auto.log"), (Lines{"first", "second"}));
    EXPECT_EQ(Saved(log), (Lines{"first", "second"}));
}

TEST_F(UTlLogFileTest, AutoWriteInAppendModeKeepsTheFormerContent)
{
    m_folder.Write("auto.log", "former\n");
    const std::string path = m_folder.PathOf("auto.log");
    {
        UTlLogFile log("m_log", "logTest", AutoWrite | AppendMode, 0, path.c_str());
        log.Append("added\n");
    }
    EXPECT_EQ(m_folder.Lines("auto.log"), (Lines{"former", "added"}));
}

// Two logs on one file (two instruments' calibration logs, or two programs
// in one folder): the later one empties the file, and each line of either
// goes to the end of the file as it is then, never over the other's lines
// nor past the emptied end.
TEST_F(UTlLogFileTest, TwoAutoWriteLogsOnOneFileKeepEachOthersLinesWhole)
{
    const std::string path = m_folder.PathOf("shared.log");
    UTlLogFile earlier("m_log", "logTest", AutoWrite | FlushEachLine, 0, path.c_str());
    earlier.Append("before the second log\n");
    UTlLogFile later("m_log", "logTest", AutoWrite | FlushEachLine, 0, path.c_str());
    earlier.Append("earlier\n");
    later.Append("later\n");
    earlier.Append("earlier again\n");
    EXPECT_EQ(m_folder.Lines("shared.log"), (Lines{"earlier", "later", "earlier again"}));
}

// Without a flush of each line the lines go out in blocks, and a block
// ends where a line does: the lines of another log on the file (another
// instrument's calibration log, another program's driver log) never land
// inside one, also not inside a line as long as the driver log makes them
// (up to 8192 characters of text behind its time and prefix).
TEST_F(UTlLogFileTest, TwoBufferedAutoWriteLogsOnOneFileKeepEachOthersLinesWhole)
{
    const std::string path = m_folder.PathOf("shared.log");
    for (const size_t length : {100u, 8250u}) {
        SCOPED_TRACE(length);
        const std::string first = std::string(length - 1, 'a') + "\n";
        const std::string second = std::string(length - 1, 'b') + "\n";
        {
            UTlLogFile earlier("m_log", "logTest", AutoWrite, 0, path.c_str());
            UTlLogFile later("m_log", "logTest", AutoWrite | AppendMode, 0, path.c_str());
            for (int line = 0; line < 200; ++line) {
                EXPECT_EQ(earlier.Append(first.c_str()).GetCode(), VI_SUCCESS);
                EXPECT_EQ(later.Append(second.c_str()).GetCode(), VI_SUCCESS);
            }
        }
        const Lines lines = m_folder.Lines("shared.log");
        EXPECT_EQ(lines.size(), 400u);
        for (const std::string& line : lines) {
            EXPECT_TRUE(line + "\n" == first || line + "\n" == second) << line.size();
        }
    }
}

TEST_F(UTlLogFileTest, AutoWriteWithoutFileStillKeepsAndDeliversLines)
{
    const std::string path = m_folder.PathOf("missing/auto.log");
    UTlLogFile log("m_log", "logTest", AutoWrite, 0, path.c_str());
    log.SetCallBackString(FirstCallBack, nullptr);
    g_deliveries.clear();
    EXPECT_EQ(log.Append("line\n").GetCode(), VI_SUCCESS);
    EXPECT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(Saved(log), Lines{"line"});
}

TEST_F(UTlLogFileTest, SettingTheAttributeAppendsALine)
{
    UTlAttrList list(1);
    UTlLogFile log("m_logFile", "logMvDrv4File", TimeStamps, 0);
    list.AddAttribute(&log);
    EXPECT_EQ(log.Set("set by hand\n", UTlAttrA::Consistency::UpdateSetup).GetCode(), VI_SUCCESS);
    char text[64] = "";
    ASSERT_EQ(list.GetAttrString(0, "logMvDrv4File", text, sizeof text).GetCode(), VI_SUCCESS);
    EXPECT_EQ(LogTestFolder::WithoutTime(text), "set by hand\n");
    EXPECT_EQ(list.SetAttrString(0, "logMvDrv4File", "client\n", false).GetCode(),
              MORVANE_ERROR_ATTR_IS_READ_ONLY);
    EXPECT_EQ(LogTestFolder::WithoutTime(Saved(log)), Lines{"set by hand"});

    MvAttrDescStruct descriptor{};
    ASSERT_EQ(list.GetAttrDescriptor(0, "logMvDrv4File", &descriptor).GetCode(), VI_SUCCESS);
    EXPECT_EQ(descriptor.type, MvAttrTypeString);
    EXPECT_EQ(descriptor.access, MvAttrAccessReadOnly);
    EXPECT_EQ(descriptor.category, MvAttrCategoryInternal);
    EXPECT_EQ(descriptor.visibility, MvAttrVisibilityPrivate);
    list.RemoveAttribute(&log);
}

TEST_F(UTlLogFileTest, EchoGoesToTheCalibrationHookOnlyWhenAsked)
{
    UTlLogFile::SetCalibrationEcho(RecordEcho);
    g_echoes.clear();
    UTlLogFile echoing("m_calLogFile", "logCalEvents", Echo, 0);
    UTlLogFile quiet("m_log", "logTest", 0, 0);
    echoing.Append("calibrated\n");
    quiet.Append("not echoed\n");
    UTlLogFile::SetCalibrationEcho(nullptr);
    echoing.Append("no hook\n");
    EXPECT_EQ(g_echoes, std::vector<std::string>{"calibrated\n"});
}

// A client's thread may end inside its log callback (pthread_exit, or a
// cancellation served there): the line it was being handed goes with its
// frames, and a read of the log from any other thread after it must give
// the log's current line, not the line of a delivery that is over.
TEST_F(UTlLogFileTest, AThreadThatEndsInsideItsCallbackLeavesTheLogReadable)
{
    const auto scenario = [] {
        UTlLogFile log("m_log", "logTest", 0, 0);
        static bool ending = true;
        log.SetCallBackString(
            [](const MvAttrDescStruct*, void*, ViConstString) -> ViInt32 {
                if (ending) {
                    ending = false;
                    pthread_exit(nullptr);
                }
                return 0;
            },
            nullptr);
        const auto run = [](void* log) -> void* {
            static_cast<UTlLogFile*>(log)->Append("a line too long for a short string\n");
            return log;
        };
        pthread_t thread{};
        void* result = &log;
        if (pthread_create(&thread, nullptr, run, &log) != 0 || pthread_join(thread, &result) != 0) {
            std::_Exit(2);
        }
        const bool endedInside = result == nullptr;
        const auto reads = [&log](const char* line) {
            const char* const read = log.Get();
            return read != nullptr && std::strcmp(read, line) == 0;
        };
        const bool readsTheLine = reads("a line too long for a short string\n");
        log.Append("the next line of another thread\n");
        const bool readsTheNext = reads("the next line of another thread\n");
        std::_Exit(endedInside && readsTheLine && readsTheNext ? 0 : 1);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// A full disk takes part of what the file's stream writes out and drops
// the rest: the line cut there must stay a line of its own, not run into
// the first line the file takes once the disk has room again.
TEST_F(UTlLogFileTest, AutoWriteKeepsTheLineAfterACutLineApart)
{
    // Flushed, each line goes out alone; buffered, the lines go out when
    // they fill the buffer, which takes more than the longest driver line.
    for (const auto& [options, lineCount] : {std::pair{AutoWrite | FlushEachLine, 3}, {AutoWrite, 400}}) {
        SCOPED_TRACE(options);
        const std::string name = "cut" + std::to_string(options) + ".log";
        const std::string path = m_folder.PathOf(name);
        {
            UTlLogFile log("m_log", "logTest", options, 0, path.c_str());
            log.Append("before\n");
            // Room for the line above and a piece of the next one.
            UnderFileSizeLimit(12, [&] {
                for (int line = 0; line < lineCount; ++line) {
                    log.Append(std::string(100, 'x').append("\n").c_str());
                }
                return true;
            });
            log.Append("after\n");
        }
        const Lines lines = m_folder.Lines(name);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "before");
        EXPECT_EQ(lines[1], "xxxxx");
        EXPECT_EQ(lines.back(), "after");
    }
}

} // namespace log_file_test
