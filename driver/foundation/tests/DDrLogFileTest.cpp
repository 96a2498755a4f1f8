#include "CommaLocale.h"
#include "DDrLogFile.h"
#include "DDrStatus.h"
#include "DeadStreamChild.h"
#include "LogTestFolder.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TurkishLocale.h"
#include "UTlAttrList.h"
#include "UTlLogFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace driver_log_test {

using Lines = std::vector<std::string>;
using NumberedWriter = void (DDrLogFile::*)(int32_t, const char*, va_list);
using PlainWriter = void (DDrLogFile::*)(const char*, va_list);

const char* const ChannelSwitches[] = {"logMvDrv4FileEnabled", "logMvDrv4StdOutEnabled",
                                       "logMvDrv4CallBackEnabled"};
const char* const CategorySwitches[] = {"logIOControlEnabled",   "logRegistersEnabled",  "logApiEnabled",
                                        "logCalibrationEnabled", "logTOR866Enabled",     "logErrorsEnabled",
                                        "logTRcInstrEnabled",    "logTRcManagerEnabled", "logVmeEnabled",
                                        "logUserEnabled"};

void Write(DDrLogFile& log, NumberedWriter writer, int32_t number, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Write(DDrLogFile& log, NumberedWriter writer, int32_t number, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    (log.*writer)(number, format, arguments);
    va_end(arguments);
}

void Write(DDrLogFile& log, PlainWriter writer, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void Write(DDrLogFile& log, PlainWriter writer, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    (log.*writer)(format, arguments);
    va_end(arguments);
}

std::vector<std::string> g_lines;

ViInt32 CollectLine(const MvAttrDescStruct*, void*, ViConstString line)
{
    g_lines.emplace_back(line);
    return 0;
}

ViInt32 RefuseLine(const MvAttrDescStruct*, void*, ViConstString)
{
    return 1;
}

// A driver log on its own list, every switch off whatever the environment
// of the test process says; the kept lines are read through a save into a
// fresh folder.
class DDrLogFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsValid());
        for (const char* name : ChannelSwitches) {
            Switch(name, 0);
        }
        for (const char* name : CategorySwitches) {
            Switch(name, 0);
        }
    }

    void Switch(const char* name, int32_t value)
    {
        ASSERT_EQ(m_list.SetAttrLong(0, name, value, false).GetCode(), VI_SUCCESS) << name;
    }

    int32_t Value(const char* name) const
    {
        int32_t value = -1;
        EXPECT_EQ(m_list.GetAttrLong(0, name, &value).GetCode(), VI_SUCCESS) << name;
        return value;
    }

    UTlLogFile& FileLog()
    {
        UTlAttrA* attribute = nullptr;
        m_list.GetAttr(0, "logMvDrv4File", MvAttrVisibilityPrivate, attribute);
        auto* log = dynamic_cast<UTlLogFile*>(attribute);
        EXPECT_NE(log, nullptr);
        return *log;
    }

    Lines Kept()
    {
        EXPECT_EQ(FileLog().Save(m_folder.PathOf("kept.log").c_str(), true).GetCode(), VI_SUCCESS);
        return m_folder.Lines("kept.log");
    }

    UTlAttrList m_list{0};
    DDrLogFile m_log{m_list};
    LogTestFolder m_folder;
};

TEST_F(DDrLogFileTest, PublishesItsFourteenAttributes)
{
    for (const char* name : ChannelSwitches) {
        MvAttrDescStruct descriptor{};
        ASSERT_EQ(m_list.GetAttrDescriptor(0, name, &descriptor).GetCode(), VI_SUCCESS) << name;
        EXPECT_EQ(descriptor.type, MvAttrTypeLong);
        EXPECT_EQ(descriptor.access, MvAttrAccessReadWrite);
        EXPECT_EQ(descriptor.category, MvAttrCategoryInternal);
        EXPECT_EQ(descriptor.visibility, MvAttrVisibilityPrivate);
        EXPECT_EQ(descriptor.channel, 0);
    }
    for (const char* name : CategorySwitches) {
        MvAttrDescStruct descriptor{};
        ASSERT_EQ(m_list.GetAttrDescriptor(0, name, &descriptor).GetCode(), VI_SUCCESS) << name;
        EXPECT_EQ(descriptor.access, MvAttrAccessReadWrite);
    }
    MvAttrDescStruct descriptor{};
    ASSERT_EQ(m_list.GetAttrDescriptor(0, "logMvDrv4File", &descriptor).GetCode(), VI_SUCCESS);
    EXPECT_EQ(descriptor.type, MvAttrTypeString);
    EXPECT_EQ(descriptor.access, MvAttrAccessReadOnly);
}

TEST(DDrLogFileLifeTest, DestructionRemovesEveryAttribute)
{
    UTlAttrList list(0);
    {
        DDrLogFile log(list);
        EXPECT_EQ(log.Create(), 0);
    }
    UTlAttrList::iterator entry;
    for (const char* name : ChannelSwitches) {
        EXPECT_FALSE(list.Find(name, 0, entry)) << name;
    }
    for (const char* name : CategorySwitches) {
        EXPECT_FALSE(list.Find(name, 0, entry)) << name;
    }
    EXPECT_FALSE(list.Find("logMvDrv4File", 0, entry));
}

TEST_F(DDrLogFileTest, EveryWriterGivesItsPrefixAndNumber)
{
    Switch("logMvDrv4FileEnabled", 1);
    Write(m_log, &DDrLogFile::AddAPI, 0x12, "MorvnD1_acquire(0x%x)\n", 0x12);
    Write(m_log, &DDrLogFile::AddAPI, DDrLogFile::NoDevice,
          "Previous API call returned a non 0 value: 0x%x (%s)\n", 0xBFFA4900u, "ERROR: Acquisition timeout");
    Write(m_log, &DDrLogFile::AddReg, 1, "reg %d\n", 1);
    Write(m_log, &DDrLogFile::AddReg, DDrLogFile::NoDevice, "rw_log\n");
    Write(m_log, &DDrLogFile::AddIOCtrl, 0x2A, "ioctl\n");
    Write(m_log, &DDrLogFile::AddTOR, 2, "tor\n");
    Write(m_log, &DDrLogFile::AddCal, DDrLogFile::NoDevice, "cal\n");
    Write(m_log, &DDrLogFile::AddCal, 3, "cal\n");
    Write(m_log, &DDrLogFile::AddErr, 4, "err\n");
    Write(m_log, &DDrLogFile::AddErr, DDrLogFile::NoDevice, "err\n");
    Write(m_log, &DDrLogFile::AddTRcInstr, 5, "instr\n");
    Write(m_log, &DDrLogFile::AddDDrManager, "manager\n");
    Write(m_log, &DDrLogFile::AddVme, "vme\n");
    Write(m_log, &DDrLogFile::AddUser, "user %s\n", "text");
    EXPECT_EQ(
        LogTestFolder::WithoutTime(Kept()),
        (Lines{"API 0x12: MorvnD1_acquire(0x12)",
               "API: Previous API call returned a non 0 value: 0xbffa4900 (ERROR: Acquisition timeout)",
               "DevNbr 0x1: reg 1", "DevNbr: rw_log", "DevNbr 0x2A: ioctl", "DevNbr 0x2: tor", "Cal: cal",
               "CalDevNbr 0x3: cal", "ErrDevNbr 0x4: err", "ErrDevNbr: err", "TRcInstr device: 0x5: instr",
               "DDrManager: manager", "VME bus:: vme", "User message: user text"}));
}

TEST_F(DDrLogFileTest, PrefixTableHasAFallback)
{
    EXPECT_STREQ(DDrLogFile::GetPrefix(8, 1), "Unknown");
    EXPECT_STREQ(DDrLogFile::GetPrefix(-1, DDrLogFile::NoDevice), "Unknown");
    EXPECT_STREQ(DDrLogFile::GetPrefix(1, 0), "CalDevNbr");
}

// The process-wide "any log has it on" of each category follows every live
// log's switch: each log counts once however often it is switched on, a
// value other than one is off, a log destroyed while on no longer counts,
// and no category's switch moves another's count.
TEST(DDrLogFileLifeTest, AnyLogOnFollowsEveryLogsSwitchAndLife)
{
    using Category = DDrLogFile::Category;
    const struct
    {
        const char* alias;
        Category category;
    } categories[] = {
        {"logApiEnabled", Category::ApiCall},
        {"logIOControlEnabled", Category::IOCtrl},
        {"logRegistersEnabled", Category::Registers},
        {"logCalibrationEnabled", Category::Calibration},
        {"logTOR866Enabled", Category::Tor},
        {"logErrorsEnabled", Category::Err},
        {"logTRcInstrEnabled", Category::Instr},
        {"logTRcManagerEnabled", Category::Manager},
        {"logVmeEnabled", Category::Vme},
        {"logUserEnabled", Category::User},
    };
    UTlAttrList firstList(0);
    UTlAttrList secondList(0);
    DDrLogFile first(firstList);
    auto second = std::make_unique<DDrLogFile>(secondList);
    const auto set = [](UTlAttrList& list, const char* alias, int32_t value) {
        ASSERT_EQ(list.SetAttrLong(0, alias, value, false).GetCode(), VI_SUCCESS);
    };
    for (const auto& c : categories) {
        set(firstList, c.alias, 0);
        set(secondList, c.alias, 0);
    }
    const auto onlyOn = [&](Category on) {
        for (const auto& c : categories) {
            if (DDrLogFile::IsAnyOn(c.category) != (c.category == on)) {
                return false;
            }
        }
        return true;
    };
    for (const auto& c : categories) {
        SCOPED_TRACE(c.alias);
        if (!second) {
            second = std::make_unique<DDrLogFile>(secondList);
            set(secondList, c.alias, 0);
        }
        EXPECT_FALSE(DDrLogFile::IsAnyOn(c.category));
        set(firstList, c.alias, 1);
        set(firstList, c.alias, 1);
        EXPECT_TRUE(onlyOn(c.category));
        set(firstList, c.alias, 2);
        EXPECT_FALSE(DDrLogFile::IsAnyOn(c.category));
        set(firstList, c.alias, 1);
        set(secondList, c.alias, 1);
        set(firstList, c.alias, 0);
        EXPECT_TRUE(onlyOn(c.category));
        second.reset();
        EXPECT_FALSE(DDrLogFile::IsAnyOn(c.category));
        set(firstList, c.alias, 1);
        EXPECT_TRUE(DDrLogFile::IsAnyOn(c.category));
        set(firstList, c.alias, 0);
        EXPECT_FALSE(DDrLogFile::IsAnyOn(c.category));
    }
}

TEST_F(DDrLogFileTest, OnlyTheValueOneSwitchesOn)
{
    Switch("logApiEnabled", 2);
    EXPECT_FALSE(m_log.IsApiCallLogEnabled());
    Switch("logApiEnabled", 1);
    EXPECT_TRUE(m_log.IsApiCallLogEnabled());
    Switch("logMvDrv4FileEnabled", 2);
    Write(m_log, &DDrLogFile::AddUser, "dropped\n");
    EXPECT_EQ(Kept(), Lines{});
    EXPECT_STREQ(FileLog().Get(), "");
}

TEST_F(DDrLogFileTest, CategoryQueriesFollowTheirSwitches)
{
    const struct
    {
        const char* name;
        bool (DDrLogFile::*query)() const;
    } categories[] = {
        {"logApiEnabled", &DDrLogFile::IsApiCallLogEnabled},
        {"logIOControlEnabled", &DDrLogFile::IsIOCtrlLogEnabled},
        {"logRegistersEnabled", &DDrLogFile::IsRegistersLogEnabled},
        {"logCalibrationEnabled", &DDrLogFile::IsCalibrationLogEnabled},
        {"logTOR866Enabled", &DDrLogFile::IsTorLogEnabled},
        {"logErrorsEnabled", &DDrLogFile::IsErrLogEnabled},
        {"logTRcInstrEnabled", &DDrLogFile::IsTRcInstrLogEnabled},
        {"logTRcManagerEnabled", &DDrLogFile::IsDDrManagerLogEnabled},
        {"logVmeEnabled", &DDrLogFile::IsVmeLogEnabled},
        {"logUserEnabled", &DDrLogFile::IsUserLogEnabled},
    };
    for (const auto& category : categories) {
        SCOPED_TRACE(category.name);
        EXPECT_FALSE((m_log.*category.query)());
        Switch(category.name, 1);
        EXPECT_TRUE((m_log.*category.query)());
        Switch(category.name, 0);
    }
    m_log.SetIsRegLogEnabled(true);
    EXPECT_EQ(Value("logRegistersEnabled"), 1);
    m_log.SetIsRegLogEnabled(false);
    EXPECT_EQ(Value("logRegistersEnabled"), 0);
}

TEST_F(DDrLogFileTest, StandardErrorGetsTheBareTextAndNothingIsKept)
{
    Switch("logMvDrv4StdOutEnabled", 1);
    testing::internal::CaptureStderr();
    Write(m_log, &DDrLogFile::AddAPI, 0x12, "MorvnD1_acquire(0x%x)\n", 0x12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MorvnD1_acquire(0x12)\n");
    EXPECT_EQ(Kept(), Lines{});
    EXPECT_STREQ(FileLog().Get(), "");
}

// A host whose standard error is a pipe that nobody reads any more (a
// viewer closed early, "| head") keeps running when the standard-error
// channel writes its line: the write fails instead of raising SIGPIPE, and
// the host's signal mask is as it was.
TEST_F(DDrLogFileTest, StandardErrorAPipeWithoutReaderDoesNotEndTheProgram)
{
    Switch("logMvDrv4StdOutEnabled", 1);
    EXPECT_EQ(DeadStreamChild::Run(STDERR_FILENO,
                                   [this] {
                                       Write(m_log, &DDrLogFile::AddAPI, 0x12, "MorvnD1_acquire(0x%x)\n",
                                             0x12);
                                       sigset_t mask;
                                       ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
                                       return sigismember(&mask, SIGPIPE) == 1 ? 1 : 0;
                                   }),
              "exit code 0");
}

// A program that chose a locale with a decimal comma gets on standard error
// the same text the file and the callbacks get, with a decimal point.
TEST_F(DDrLogFileTest, StandardErrorGetsTheFilesNumbersInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    Switch("logMvDrv4StdOutEnabled", 1);
    Switch("logMvDrv4FileEnabled", 1);
    testing::internal::CaptureStderr();
    Write(m_log, &DDrLogFile::AddAPI, 0x12, "MorvnD1_configVertical(0x%x, %f, %g, %.2e)\n", 0x12, 0.5, 2.5e-9,
          1234.5);
    const std::string text = "MorvnD1_configVertical(0x12, 0.500000, 2.5e-09, 1.23e+03)";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");
    const Lines kept = LogTestFolder::WithoutTime(Kept());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].substr(kept[0].size() - std::min(kept[0].size(), text.size())), text) << kept[0];
}

TEST_F(DDrLogFileTest, CallBackChannelDeliversAndKeepsEachLine)
{
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", CollectLine, nullptr).GetCode(), VI_SUCCESS);
    g_lines.clear();
    Switch("logMvDrv4CallBackEnabled", 1);
    Write(m_log, &DDrLogFile::AddCal, 3, "offset %d\n", 7);
    Write(m_log, &DDrLogFile::AddCal, DDrLogFile::NoDevice, "done\n");
    EXPECT_EQ(LogTestFolder::WithoutTime(g_lines), (Lines{"CalDevNbr 0x3: offset 7\n", "Cal: done\n"}));
    EXPECT_EQ(LogTestFolder::WithoutTime(Kept()), (Lines{"CalDevNbr 0x3: offset 7", "Cal: done"}));

    Switch("logMvDrv4CallBackEnabled", 0);
    Switch("logMvDrv4FileEnabled", 1);
    g_lines.clear();
    Write(m_log, &DDrLogFile::AddUser, "file only\n");
    EXPECT_TRUE(g_lines.empty());
    EXPECT_EQ(LogTestFolder::WithoutTime(Kept()).back(), "User message: file only");
}

TEST_F(DDrLogFileTest, FailingCallBackDoesNotStopTheLog)
{
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", RefuseLine, nullptr).GetCode(), VI_SUCCESS);
    Switch("logMvDrv4CallBackEnabled", 1);
    Write(m_log, &DDrLogFile::AddUser, "one\n");
    Write(m_log, &DDrLogFile::AddUser, "two\n");
    EXPECT_EQ(LogTestFolder::WithoutTime(Kept()), (Lines{"User message: one", "User message: two"}));
}

TEST_F(DDrLogFileTest, LongLinesAreCutAtTheLineBuffer)
{
    Switch("logMvDrv4FileEnabled", 1);
    const std::string longText(10000, 'z');
    Write(m_log, &DDrLogFile::AddUser, "%s\n", longText.c_str());
    const std::string line = LogTestFolder::WithoutTime(std::string(FileLog().Get()));
    EXPECT_EQ(line, "User message: " + std::string(8190, 'z') + "\n");
}

// A line cut at the line buffer (a call line with a long option string, a
// client's long text given to the log) still ends with the line feed its
// whole text ends with, whether the format or the text brings it: the next
// line starts a line of its own instead of running on behind the cut one.
TEST_F(DDrLogFileTest, ALineCutAtTheLineBufferKeepsItsLineFeed)
{
    Switch("logMvDrv4FileEnabled", 1);
    const std::string longText(10000, 'z');
    Write(m_log, &DDrLogFile::AddUser, "%s\n", longText.c_str());
    Write(m_log, &DDrLogFile::AddUser, "%s", (longText + "\n").c_str());
    Write(m_log, &DDrLogFile::AddUser, "%s", longText.c_str());
    Write(m_log, &DDrLogFile::AddUser, "next\n");
    const std::string cut = "User message: " + std::string(8190, 'z');
    EXPECT_EQ(
        LogTestFolder::WithoutTime(Kept()),
        (Lines{cut, cut, cut + "z" + std::string(FileLog().Get()).substr(0, 10) + "User message: next"}));
}

TEST_F(DDrLogFileTest, OptionStringDumpsRegisters)
{
    const struct
    {
        const char* options;
        int32_t registers;
        int32_t api;
        int32_t calibration;
        int32_t file;
    } cases[] = {
        {"Simulate=TRUE, dumpregisters=true", 1, 1, 1, 1},
        {"DUMPREGISTERS=VI_TRUE", 1, 1, 1, 1},
        {"DumpRegisters=1", 1, 1, 1, 1},
        {"DUMPREGISTERS=TRUE,DUMPREGISTERS=0", 0, 0, 0, 1},
        {"DUMPREGISTERS=false", 0, 0, 0, 0},
        {"DUMPREGISTERS=2", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.options);
        SetUp();
        EXPECT_EQ(m_log.SetFromOptionString(entry.options), 0);
        EXPECT_EQ(Value("logRegistersEnabled"), entry.registers);
        EXPECT_EQ(Value("logApiEnabled"), entry.api);
        EXPECT_EQ(Value("logCalibrationEnabled"), entry.calibration);
        EXPECT_EQ(Value("logMvDrv4FileEnabled"), entry.file);
    }
    EXPECT_EQ(m_log.SetFromOptionString(nullptr), 0);
}

// A program that set a Turkish locale still finds the word with its 'i' in
// lower case.
TEST_F(DDrLogFileTest, OptionStringDumpsRegistersInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    for (const char* options : {"Simulate=TRUE, dumpregisters=true", "DumpRegisters=1"}) {
        SCOPED_TRACE(options);
        SetUp();
        EXPECT_EQ(m_log.SetFromOptionString(options), 0);
        EXPECT_EQ(Value("logRegistersEnabled"), 1);
        EXPECT_EQ(Value("logMvDrv4FileEnabled"), 1);
    }
    Switch("logMvDrv4FileEnabled", 1);
    m_log.SetFromOptionString("DumpRegisters=False");
    EXPECT_EQ(Value("logRegistersEnabled"), 0);
}

TEST_F(DDrLogFileTest, SwitchingTheDumpOffLeavesTheFileChannel)
{
    Switch("logRegistersEnabled", 1);
    Switch("logApiEnabled", 1);
    Switch("logCalibrationEnabled", 1);
    Switch("logMvDrv4FileEnabled", 1);
    m_log.SetFromOptionString("DUMPREGISTERS=VI_FALSE");
    EXPECT_EQ(Value("logRegistersEnabled"), 0);
    EXPECT_EQ(Value("logApiEnabled"), 0);
    EXPECT_EQ(Value("logCalibrationEnabled"), 0);
    EXPECT_EQ(Value("logMvDrv4FileEnabled"), 1);
}

TEST_F(DDrLogFileTest, LinesOfConcurrentThreadsNeverMix)
{
    Switch("logMvDrv4FileEnabled", 1);
    constexpr int Threads = 4;
    constexpr int LinesPerThread = 200;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < Threads; ++thread) {
        threads.emplace_back([this, thread] {
            for (int line = 0; line < LinesPerThread; ++line) {
                Write(m_log, &DDrLogFile::AddUser, "thread %d line %d\n", thread, line);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const Lines kept = LogTestFolder::WithoutTime(Kept());
    ASSERT_EQ(kept.size(), static_cast<size_t>(Threads * LinesPerThread));
    std::vector<int> next(Threads, 0);
    for (const std::string& line : kept) {
        int thread = -1;
        int number = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "User message: thread %d line %d", &thread, &number), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < Threads) << line;
        EXPECT_EQ(number, next[thread]++) << line;
        EXPECT_EQ(line, "User message: thread " + std::to_string(thread) + " line " + std::to_string(number));
    }
}

// A client of the driver-wide list works on the log's attribute while this
// thread logs lines whose length changes from line to line.
class DDrLogFileRaceTest : public DDrLogFileTest
{
protected:
    static constexpr int LineCount = 2000;

    template <typename Client> void LogAgainst(int lineCount, Client client)
    {
        std::atomic<bool> logging{true};
        std::thread other([&] {
            while (logging.load()) {
                client();
            }
        });
        for (int line = 0; line < lineCount; ++line) {
            Write(m_log, &DDrLogFile::AddUser, "line %d %s\n", line, std::string(line % 97, 'x').c_str());
        }
        logging.store(false);
        other.join();
    }
};

TEST_F(DDrLogFileRaceTest, ClientReadsWholeLinesWhileAnotherThreadLogs)
{
    Switch("logMvDrv4FileEnabled", 1);
    std::vector<std::string> torn;
    // A line is rewritten in a short moment: many lines give the reader its chances.
    LogAgainst(20000, [&] {
        char text[256] = "";
        ASSERT_EQ(m_list.GetAttrString(0, "logMvDrv4File", text, sizeof text).GetCode(), VI_SUCCESS);
        static const std::regex whole("^[0-9:]{8}  User message: line ([0-9]+) (x*)\n$");
        std::cmatch parts;
        if (text[0] != '\0' &&
            (!std::regex_match(text, parts, whole) || parts[2].length() != std::stoi(parts[1].str()) % 97)) {
            torn.emplace_back(text);
        }
    });
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn lines, the first: " << torn.front();
}

std::atomic<int> g_deliveries{0};

ViInt32 CountLine(const MvAttrDescStruct*, void*, ViConstString)
{
    g_deliveries.fetch_add(1);
    return 0;
}

TEST_F(DDrLogFileRaceTest, ClientRegistersCallBacksWhileAnotherThreadLogs)
{
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", CountLine, nullptr).GetCode(), VI_SUCCESS);
    Switch("logMvDrv4CallBackEnabled", 1);
    g_deliveries.store(0);
    int registered = 0;
    LogAgainst(LineCount, [&] {
        // Clearing now and then keeps the list short and makes it grow anew.
        MvAttrCallBackString callBack = ++registered % 16 == 0 ? nullptr : CountLine;
        ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", callBack, nullptr).GetCode(), VI_SUCCESS);
    });
    // How many of those lines met a callback depends on how the threads took
    // turns: on a busy core the registering thread may wait out every line
    // just after a clear. The list it leaves, emptied and given one callback,
    // hands the next line to that callback once.
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", nullptr, nullptr).GetCode(), VI_SUCCESS);
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", CountLine, nullptr).GetCode(), VI_SUCCESS);
    g_deliveries.store(0);
    Write(m_log, &DDrLogFile::AddUser, "after the race\n");
    EXPECT_EQ(g_deliveries.load(), 1);
    EXPECT_EQ(LogTestFolder::WithoutTime(Kept()).size(), static_cast<size_t>(LineCount + 1));
}

TEST_F(DDrLogFileRaceTest, ClientSwitchesWhileAnotherThreadLogs)
{
    Switch("logMvDrv4FileEnabled", 1);
    int toggles = 0;
    LogAgainst(LineCount, [&] {
        ++toggles;
        ASSERT_EQ(m_list.SetAttrLong(0, "logMvDrv4CallBackEnabled", toggles % 2, false).GetCode(),
                  VI_SUCCESS);
    });
    EXPECT_EQ(LogTestFolder::WithoutTime(Kept()).size(), static_cast<size_t>(LineCount));
}

// A callback that logs, reads the log and registers callbacks itself, as a
// client's callback may do through the library.
struct ReentrantClient
{
    DDrLogFile* log;
    UTlAttrList* list;
    bool inside = false;
    std::vector<std::string> readBack;
};

ReentrantClient g_reentrant;

ViInt32 LogFromInside(const MvAttrDescStruct*, void*, ViConstString line)
{
    char text[256] = "";
    g_reentrant.list->GetAttrString(0, "logMvDrv4File", text, sizeof text);
    g_reentrant.readBack.emplace_back(text);
    if (!g_reentrant.inside) {
        g_reentrant.inside = true;
        Write(*g_reentrant.log, &DDrLogFile::AddUser,
              "from inside a callback, a longer line than the first\n");
        g_reentrant.list->SetAttrCallBackString(0, "logMvDrv4File", CountLine, nullptr);
        g_reentrant.inside = false;
    }
    EXPECT_EQ(std::string(text), line);
    return 0;
}

TEST_F(DDrLogFileTest, CallBacksMayLogReadAndRegisterThemselves)
{
    g_reentrant = {&m_log, &m_list, false, {}};
    g_lines.clear();
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", CollectLine, nullptr).GetCode(), VI_SUCCESS);
    ASSERT_EQ(m_list.SetAttrCallBackString(0, "logMvDrv4File", LogFromInside, nullptr).GetCode(), VI_SUCCESS);
    Switch("logMvDrv4CallBackEnabled", 1);
    Write(m_log, &DDrLogFile::AddUser, "first\n");
    // The later callback still gets its own line after the earlier one logged another.
    EXPECT_EQ(LogTestFolder::WithoutTime(g_lines),
              (Lines{"User message: from inside a callback, a longer line than the first\n",
                     "User message: first\n"}));
    EXPECT_EQ(LogTestFolder::WithoutTime(g_reentrant.readBack),
              (Lines{"User message: first\n",
                     "User message: from inside a callback, a longer line than the first\n"}));
}

} // namespace driver_log_test
