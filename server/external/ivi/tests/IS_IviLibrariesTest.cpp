#include "FailingAllocations.h"
#include "IS_Collector.h"
#include "IS_InstrumentFactoryIviScope.h"
#include "IS_InstrumentTekScope.h"
#include "IS_InstrumentVornellScope.h"
#include "IS_IviLibraries.h"
#include "IS_StrStr.h"
#include "IS_ReportStatus.h"
#include "IS_Status.h"
#include "IviStandInLibraries.h"
#include "ProgramStartedFrom.h"
#include "ServerFixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

// A stand-in for the two libraries as the loader's seam sees them: a set
// of present libraries and the entries each offers.
struct FakeLibraries
{
    std::set<QString> present;
    std::set<std::string> missingEntries;
    std::vector<QString> opened;
    std::vector<QString> released;
};

FakeLibraries* fake = nullptr;

ViStatus Succeed()
{
    return 0;
}

ViStatus Lock(ViSession, ViBoolean*)
{
    return 0;
}

// Descriptions: the codes ending in 0x0100 are unknown to the driver.
ViStatus ErrorMessage(ViSession, ViStatus status, ViChar* text)
{
    std::strcpy(text,
                (static_cast<uint32_t>(status) & 0xFFFFu) == 0x0100u ? "Unknown status" : "Driver says so");
    return 0;
}

ViStatus ErrorQuery(ViSession, ViInt32* code, ViChar* text)
{
    *code = -222;
    std::strcpy(text, "-222,\"Data out of range\"");
    return 0;
}

ViStatus GetError(ViSession, ViStatus* code, ViInt32, ViChar* text)
{
    *code = 0;
    text[0] = '\0';
    return 0;
}

QFunctionPointer EntryOf(const char* entry)
{
    const std::string name(entry);
    if (name == "IviScope_LockSession" || name == "IviScope_UnlockSession") {
        return reinterpret_cast<QFunctionPointer>(&Lock);
    }
    if (name == "IviScope_error_message") {
        return reinterpret_cast<QFunctionPointer>(&ErrorMessage);
    }
    if (name == "IviScope_error_query") {
        return reinterpret_cast<QFunctionPointer>(&ErrorQuery);
    }
    if (name == "IviScope_GetError") {
        return reinterpret_cast<QFunctionPointer>(&GetError);
    }
    // Entries the tests do not call.
    return reinterpret_cast<QFunctionPointer>(&Succeed);
}

// The loader's seam onto the fake libraries.
IS_IviLibraries::Seam FakeSeam()
{
    return {[](const QString& name) {
                fake->opened.push_back(name);
                return fake->present.count(name) != 0;
            },
            [](const QString& name, const char* entry) -> QFunctionPointer {
                return fake->missingEntries.count(name.toStdString() + ":" + entry) != 0 ? nullptr
                                                                                         : EntryOf(entry);
            },
            [](const QString& name) { fake->released.push_back(name); }};
}

class IS_IviLibrariesTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        fake = &m_libraries;
        m_libraries.present = {"niivi", "ivi", "IviScope"};
        IS_IviLibraries::SetSeam(FakeSeam());
        IS_InstrumentFactoryIviScope::RegisterWithServer();
    }
    void TearDown() override
    {
        IS_IviLibraries::ResetSeam();
        fake = nullptr;
        ServerFixture::TearDown();
    }

    FakeLibraries m_libraries;
};

TEST_F(IS_IviLibrariesTest, EachMissingLibraryOrEntryGivesItsStatus)
{
    constexpr ViStatus ok = 0;
    struct Case
    {
        std::set<QString> present;
        std::set<std::string> missing;
        ViStatus engine;
        ViStatus classDriver;
        const char* engineName;
        ViStatus lock;
        ViStatus getError;
    };
    const ViStatus noEngine = IS_IviLibraries::EngineNotLoaded;
    const ViStatus noClass = IS_IviLibraries::ClassDriverNotLoaded;
    const ViStatus noEntry = IS_IviLibraries::FunctionNotFound;
    const Case cases[] = {
        {{}, {}, noEngine, noClass, "", noClass, noClass},
        {{"niivi", "ivi", "IviScope"}, {}, ok, ok, "niivi", ok, ok},
        {{"ivi", "IviScope"}, {}, ok, ok, "ivi", ok, ok},
        {{"niivi", "IviScope"}, {"niivi:Ivi_GetAttrRangeTable"}, noEngine, ok, "", ok, ok},
        {{"niivi", "ivi"}, {}, ok, noClass, "niivi", noClass, noClass},
        {{"niivi", "IviScope"}, {"IviScope:IviScope_Abort"}, ok, noEntry, "niivi", noEntry, noEntry},
        {{"niivi", "IviScope"}, {"IviScope:IviScope_GetError"}, ok, ok, "niivi", ok, noEntry},
        {{"niivi", "IviScope"}, {"IviScope:IviScope_GetChannelName"}, ok, ok, "niivi", ok, ok},
    };
    for (const Case& c : cases) {
        m_libraries = FakeLibraries{c.present, c.missing, {}, {}};
        IS_IviLibraries::SetSeam(FakeSeam());
        const QString label = QStringList(QList<QString>(c.present.begin(), c.present.end())).join(',');
        EXPECT_EQ(c.engine, IS_IviLibraries::EngineStatus()) << label.toStdString();
        EXPECT_EQ(c.classDriver, IS_IviLibraries::ClassDriverStatus()) << label.toStdString();
        EXPECT_EQ(QString::fromLatin1(c.engineName), IS_IviLibraries::EngineName()) << label.toStdString();
        EXPECT_EQ(c.lock, IS_IviLibraries::LockSession(1)) << label.toStdString();
        ViStatus code = 0;
        std::array<ViChar, 256> text = {};
        EXPECT_EQ(c.getError, IS_IviLibraries::GetError(1, &code, 256, text.data())) << label.toStdString();
        ViChar name[256] = {};
        if (c.missing.count("IviScope:IviScope_GetChannelName") != 0) {
            EXPECT_EQ(noEntry, IS_IviLibraries::GetChannelName(1, 1, 256, name));
        }
        // Loaded once: asking again opens nothing more.
        const size_t opened = m_libraries.opened.size();
        IS_IviLibraries::LockSession(1);
        EXPECT_EQ(opened, m_libraries.opened.size());
        // A class driver lacking a required entry is released.
        if (c.classDriver == noEntry) {
            EXPECT_EQ(std::vector<QString>{"IviScope"}, m_libraries.released);
        }
    }
}

// A first use that runs out of memory part way, as it opens a library or
// looks an entry up, keeps no half load: the next use loads both libraries
// and finds them, instead of answering them missing for good.
TEST_F(IS_IviLibrariesTest, ALoadThatRunsOutOfMemoryIsMadeAgainByTheNextUse)
{
    const long failures = failing_allocations::EachAllocationFailing(
        [] {
            IS_IviLibraries::SetSeam(FakeSeam());
            IS_IviLibraries::ClassDriverStatus();
        },
        [](long number) {
            EXPECT_EQ(0, IS_IviLibraries::EngineStatus()) << number;
            EXPECT_EQ(0, IS_IviLibraries::ClassDriverStatus()) << number;
            EXPECT_EQ(QStringLiteral("niivi"), IS_IviLibraries::EngineName()) << number;
            EXPECT_EQ(0, IS_IviLibraries::LockSession(1)) << number;
        });
    EXPECT_LT(0, failures);
}

TEST_F(IS_IviLibrariesTest, ReportsGiveOneLineByTheDriversTexts)
{
    struct Case
    {
        ViStatus status;
        const char* line; // null: no line
    };
    const Case cases[] = {
        {0, nullptr},
        {0x3FFA0100, nullptr},
        {static_cast<ViStatus>(0xBFFA0100u), nullptr},
        {IS_Status::DriverSetupAdapted, nullptr},
        {0x3FFA0101, "W|Init: handle '7' Driver says so"},
        {static_cast<ViStatus>(0xBFFA0002u), "E|Init: handle '7' Driver says so"},
        {IS_Status::IviInstrumentStatus, "E|Init: handle '7' Driver says so\\n-222,\"Data out of range\""},
    };
    for (const Case& c : cases) {
        TakeLines();
        IS_ReportStatus(QStringLiteral("Init: handle '7'"), 7, c.status, __FILE__, __LINE__);
        QStringList raw;
        IS_Collector::instance()->TakeMessages(raw);
        if (c.line == nullptr) {
            EXPECT_TRUE(raw.isEmpty()) << c.status;
            continue;
        }
        ASSERT_EQ(1, raw.size()) << c.status;
        const QStringList fields = raw[0].split(QLatin1Char('\t'));
        const QStringList expected = QString::fromLatin1(c.line).split(QLatin1Char('|'));
        EXPECT_EQ(expected[0], fields[0]);
        EXPECT_EQ(expected[1], fields[2]);
    }
    EXPECT_EQ(0, IS_ReportStatus(QStringLiteral("x"), 7, 0, __FILE__, __LINE__));
}

// Only a regular file is a range file: a folder of its name opened for
// reading, and a link to /dev/zero is read without end. Neither is taken
// for the scope's ranges; a file of the name is.
TEST_F(IS_IviLibrariesTest, ARangeFileNameThatIsNoRegularFileGivesNoRanges)
{
    ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("driver/folder.ranges"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), PathOf(QStringLiteral("driver/zero.ranges"))));
    QFile file(PathOf(QStringLiteral("driver/file.ranges")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[VS104=[samplingFreq=[attrType='double']]]\n");
    file.close();
    for (const char* name : {"driver/folder.ranges", "driver/zero.ranges"}) {
        EXPECT_EQ(nullptr, IS_InstrumentVornellScope::ReadRangeFile(PathOf(QLatin1String(name)), nullptr))
            << name;
    }
    EXPECT_NE(nullptr, IS_InstrumentVornellScope::ReadRangeFile(PathOf(QStringLiteral("driver/file.ranges")),
                                                                nullptr));
}

// A program started by its bare name from the path: its own folder is not
// the working one, where any file of a library's name may lie.
TEST_F(IS_IviLibrariesTest, NoLibraryOfTheWorkingFolderIsLoaded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"niivi", "ivi", "IviScope"}) {
        ASSERT_TRUE(QFile::copy(IviStandInLibraries::Path(QLatin1String(name)),
                                folder.filePath(QStringLiteral("lib%1.so").arg(QLatin1String(name)))));
    }
    IS_IviLibraries::ResetSeam();
    {
        const ProgramStartedFrom started(folder.path());
        IS_IviLibraries::ClassDriverStatus();
    }
    EXPECT_FALSE(ProgramStartedFrom::MapsFileOf(folder.path()));
}

TEST(IS_ScopeTextsTest, CommandNumbersFoldersAndRangeFilesKeepTheirShape)
{
    // 15 significant digits: a record length is sent whole.
    const std::pair<double, const char*> numbers[] = {
        {1048576.0, "1048576"}, {8.0 / 10.0, "0.8"}, {1.0e9, "1000000000"}, {2.5e-10, "2.5e-10"}};
    for (const auto& [value, text] : numbers) {
        EXPECT_EQ(QString::fromLatin1(text), IS_InstrumentTekScope::Number(value));
    }
    const std::pair<const char*, const char*> folders[] = {
        {"D:\\runs\\exp1\\scope.h5", "D:\\runs\\exp1"},
        {"/data/exp1/scope.h5", "C:\\data\\exp1"},
        {"\\\\host\\share\\runs\\scope.h5", "C:\\share\\runs"},
        {"D:\\runs\\..\\exp2\\scope.h5", "D:\\exp2"}};
    for (const auto& [file, folder] : folders) {
        EXPECT_EQ(QString::fromLatin1(folder), IS_InstrumentTekScope::ScopeFolder(QString::fromLatin1(file)))
            << file;
    }
    // The model stays one file name inside the driver directory.
    EXPECT_EQ(QStringLiteral("/drv/X123.ranges"),
              IS_InstrumentVornellScope::RangeFilePath(QStringLiteral("/drv/"), QStringLiteral("X123")));
    EXPECT_EQ(
        QStringLiteral("/drv/.._.._etc_x.ranges"),
        IS_InstrumentVornellScope::RangeFilePath(QStringLiteral("/drv/"), QStringLiteral("../..\\etc/x")));
    EXPECT_EQ(nullptr,
              IS_InstrumentVornellScope::ReadRangeFile(QStringLiteral("/nonexistent/X.ranges"), nullptr));
    const char* text = "Unknown status";
    EXPECT_EQ(text, IS_StrStr(text, "Unknown"));
    EXPECT_EQ(nullptr, IS_StrStr(text, "unknown"));
    EXPECT_EQ(nullptr, IS_StrStr(nullptr, "x"));
}

} // namespace
