#include "FileSizeLimit.h"
#include "IS_Definitions.h"
#include "IS_InstrumentSimulatedList.h"
#include "MakeMeanwhile.h"
#include "NoRegularFiles.h"
#include "PipeGuard.h"
#include "ServerFixture.h"
#include "UnreadableFile.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

class IS_InstrumentSimulatedListTest : public ServerFixture
{
protected:
    QString Write(const QByteArray& text)
    {
        const QString path = PathOf(QStringLiteral("sim.MvConfig"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
};

TEST_F(IS_InstrumentSimulatedListTest, AMissingFileIsWrittenWithOneKX823)
{
    const QString path = PathOf(QStringLiteral("new/folder/IS_simulation.MvConfig"));
    const IS_InstrumentSimulatedList list(path);
    EXPECT_TRUE(list.IsValid());
    ASSERT_EQ(1, list.Definitions().size());
    const IS_InstrumentDefinition& definition = list.Definitions().front();
    EXPECT_EQ("KX823", definition.Name());
    EXPECT_EQ(1, definition.NbrModules());
    EXPECT_EQ(QStringList{QString()}, definition.Options());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::unique_ptr<Z_Property> tree = Z_Property::FromText(file.readAll().constData());
    ASSERT_TRUE(tree);
    EXPECT_STREQ("IS_Simulation", tree->Name().Data());
    EXPECT_EQ(1, tree->ValueAsInteger(0, "n", 1));
    EXPECT_STREQ("KX823", tree->ValueAsString("", "instr1.model", 2).Data());
    EXPECT_EQ(1, tree->ValueAsInteger(0, "instr1.nbModules", 2));

    // Read back, the written file gives the same list.
    const IS_InstrumentSimulatedList again(path);
    ASSERT_EQ(1, again.Definitions().size());
    EXPECT_EQ(QStringList{QString()}, again.Definitions().front().Options());
}

// A missing file whose name, or whose path deep in folders, comes within
// the suffix of the file written beside it of the system's limits is
// written all the same, and no file is left beside it.
TEST_F(IS_InstrumentSimulatedListTest, AMissingFileUnderTheLongestNameOrPathIsWritten)
{
    // Folders of long names, to a path 200 short of the limit.
    QString deep = PathOf(QStringLiteral("deep"));
    ASSERT_TRUE(QDir().mkpath(deep));
    while (QFile::encodeName(deep).size() < PATH_MAX - 200) {
        const qsizetype part =
            std::min<qsizetype>(NAME_MAX, PATH_MAX - 200 - QFile::encodeName(deep).size() - 1);
        deep += QLatin1Char('/') + QString(part, QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkdir(deep));
    }
    const QString shallow = PathOf(QStringLiteral("shallow"));
    ASSERT_TRUE(QDir().mkpath(shallow));
    struct Case
    {
        QString folder;
        QString name;
    };
    const qsizetype deepRoom = PATH_MAX - 1 - QFile::encodeName(deep).size() - 1;
    // U+00E9 is two bytes in UTF-8, U+1F600 two UTF-16 units and four bytes.
    for (const Case& item :
         {Case{shallow, QString(NAME_MAX, QLatin1Char('n'))},
          Case{shallow, QString(NAME_MAX - 8, QLatin1Char('n'))},
          Case{shallow, QString(NAME_MAX / 2, QChar(0xE9))},
          Case{shallow, QString::fromUtf8(QByteArray(63, 'x')) +
                            QString::fromUcs4(std::u32string(48, U'\U0001F600').data(), 48)},
          Case{deep, QString(deepRoom, QLatin1Char('f'))},
          Case{deep, QString(deepRoom - 10, QLatin1Char('f'))}}) {
        const QString path = item.folder + QLatin1Char('/') + item.name;
        SCOPED_TRACE(QFile::encodeName(path).size());
        ASSERT_LE(QFile::encodeName(item.name).size(), NAME_MAX);
        const IS_InstrumentSimulatedList list(path);
        EXPECT_TRUE(list.IsValid());
        EXPECT_TRUE(QFileInfo(path).isFile());
        EXPECT_EQ(QStringList{item.name}, QDir(item.folder).entryList(QDir::Files | QDir::Hidden));
        QFile::remove(path);
    }
}

// A "%" and a digit in the path (a home folder named so) are part of the
// name: the default goes into the folder the path names and nowhere else.
TEST_F(IS_InstrumentSimulatedListTest, AMissingFileIsWrittenUnderAPathHoldingPercentDigits)
{
    for (const QString& name :
         {QStringLiteral("per%1cent"), QStringLiteral("per%2cent"), QStringLiteral("%3")}) {
        SCOPED_TRACE(name.toStdString());
        const QString parent = PathOf(QStringLiteral("percent"));
        const QString folder = parent + QLatin1Char('/') + name;
        const QString path = folder + QStringLiteral("/IS_simulation.MvConfig");
        const IS_InstrumentSimulatedList list(path);
        EXPECT_TRUE(list.IsValid());
        EXPECT_EQ(QStringList{QStringLiteral("IS_simulation.MvConfig")},
                  QDir(folder).entryList(QDir::Files | QDir::Hidden));
        EXPECT_EQ(QStringList{name},
                  QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        ASSERT_TRUE(QDir(parent).removeRecursively());
    }
}

// The user writes a list of their own while a server that found none writes
// the default: the default is not put over the user's list, which the next
// start reads.
TEST_F(IS_InstrumentSimulatedListTest, AListWrittenMeanwhileIsNotOverwrittenByTheDefault)
{
    const QString folder = PathOf(QStringLiteral("meanwhile"));
    const QString path = folder + QStringLiteral("/IS_simulation.MvConfig");
    const QByteArray own("[IS_Simulation=[n=1][instr1=\"JR596\"]]");
    BeforeNextMake(QFile::encodeName(folder), [&] {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(own);
    });
    const IS_InstrumentSimulatedList list(path);
    ASSERT_TRUE(MadeMeanwhile());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(own, file.readAll());
    EXPECT_EQ(QStringList{QStringLiteral("IS_simulation.MvConfig")},
              QDir(folder).entryList(QDir::Files | QDir::Hidden));
    const IS_InstrumentSimulatedList again(path);
    ASSERT_EQ(1, again.Definitions().size());
    EXPECT_EQ("JR596", again.Definitions().front().Name());
}

TEST_F(IS_InstrumentSimulatedListTest, AFileThatCannotBeOpenedIsKeptAndTheDefaultSimulated)
{
    const QByteArray text = "[IS_Simulation=[n=2][instr1=\"KX858\"][instr2=\"JR596\"]]";
    const QString path = Write(text);
    const QByteArray native = QFile::encodeName(path);
    std::optional<unreadable_file::UnreadableFile> unreadable(std::in_place, native.constData());
    const IS_InstrumentSimulatedList unread(path);
    unreadable.reset();
    EXPECT_FALSE(unread.IsValid());
    ASSERT_EQ(1, unread.Definitions().size());
    EXPECT_EQ("KX823", unread.Definitions().front().Name());

    // The user's list is still there for the next start.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, file.readAll());
    const IS_InstrumentSimulatedList again(path);
    EXPECT_TRUE(again.IsValid());
    ASSERT_EQ(2, again.Definitions().size());
    EXPECT_EQ("KX858", again.Definitions().front().Name());
}

// A simulation path that names no regular file is kept as a file that does
// not open: the default is simulated at once, and nothing is written over it.
TEST_F(IS_InstrumentSimulatedListTest, APathThatIsNoRegularFileIsKeptAndTheDefaultSimulated)
{
    for (const QString& path : NoRegularFiles(Path(), QStringLiteral(".MvConfig"))) {
        SCOPED_TRACE(path.toStdString());
        bool waited = false;
        const std::unique_ptr<IS_InstrumentSimulatedList> list = UnderPipeGuard(
            QFile::encodeName(path).toStdString(),
            [&path] { return std::make_unique<IS_InstrumentSimulatedList>(path); }, waited);
        EXPECT_FALSE(waited) << "the list waits for a writer of the pipe";
        EXPECT_FALSE(list->IsValid());
        EXPECT_EQ(1, list->Definitions().size());
        if (!list->Definitions().isEmpty()) {
            EXPECT_EQ("KX823", list->Definitions().front().Name());
        }
        EXPECT_FALSE(QFileInfo(path).isFile()) << "nothing written in its place";
    }

    // A device without end is not read: in a child of its own, whose memory
    // is bounded and whose time is guarded, so that an endless read ends it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Half a gigabyte beyond what the process maps already.
        std::size_t pages = 0;
        if (std::FILE* const statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const rlim_t bound =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 29);
        const rlimit memory{bound, bound};
        ::setrlimit(RLIMIT_AS, &memory);
        ::alarm(60);
        try {
            const IS_InstrumentSimulatedList zero(QStringLiteral("/dev/zero"));
            ::_exit(!zero.IsValid() && zero.Definitions().size() == 1 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "/dev/zero read, status " << status;
}

TEST_F(IS_InstrumentSimulatedListTest, EntriesArePlainModelsOrListsAndMissingOnesAreKX823)
{
    const IS_InstrumentSimulatedList list(
        Write("[IS_Simulation=[n=4][instr1=\"KX823\"][instr2=[model=\"JR596\"][nbModules=1]]"
              "[instr3=[options=\"ext\"][nbModules=3]]]"));
    ASSERT_EQ(4, list.Definitions().size());
    const auto& d = list.Definitions();
    EXPECT_EQ("KX823", d[0].Name());
    EXPECT_TRUE(d[0].Options().isEmpty());
    EXPECT_EQ(IS_Definitions::D1Class, d[0].Class());
    EXPECT_EQ("JR596", d[1].Name());
    EXPECT_EQ(IS_Definitions::T3Class, d[1].Class());
    EXPECT_TRUE(d[1].Options().isEmpty());
    EXPECT_EQ("KX823", d[2].Name());
    EXPECT_EQ(QStringList{"ext"}, d[2].Options());
    EXPECT_EQ(3, d[2].NbrModules());
    EXPECT_EQ("KX823", d[3].Name());
    EXPECT_EQ(1, d[3].NbrModules());

    EXPECT_EQ(1, list.DefinitionsOfClass(IS_Definitions::T3Class).size());
    EXPECT_EQ(3, list.DefinitionsOfClass(IS_Definitions::D1Class).size());
    EXPECT_EQ(4, list.DefinitionsOfClass(IS_Definitions::AllClasses).size());
    EXPECT_TRUE(list.DefinitionsOfClass(IS_Definitions::G4Class).isEmpty());
}

TEST_F(IS_InstrumentSimulatedListTest, AnEntryReadsOnlyItsOwnKeys)
{
    const IS_InstrumentSimulatedList list(
        Write("[IS_Simulation=[n=2][instr1=[nbModules=2]][instr2=[model=\"ZNT8966\"][options=\"a\"]]]"));
    ASSERT_EQ(2, list.Definitions().size());
    EXPECT_EQ("KX823", list.Definitions()[0].Name());
    EXPECT_TRUE(list.Definitions()[0].Options().isEmpty());
    EXPECT_EQ(IS_Definitions::G4Class, list.Definitions()[1].Class());
}

TEST_F(IS_InstrumentSimulatedListTest, TheCountIsClippedToTheModulesTheDriverHolds)
{
    const IS_InstrumentSimulatedList huge(Write("[IS_Simulation=[n=2147483647]]"));
    EXPECT_EQ(IS_InstrumentSimulatedList::MaxDefinitions, huge.Definitions().size());
    const IS_InstrumentSimulatedList none(Write("[IS_Simulation=[n=-5]]"));
    EXPECT_TRUE(none.Definitions().isEmpty());
    EXPECT_TRUE(none.IsValid());
}

TEST_F(IS_InstrumentSimulatedListTest, TheModuleCountIsClippedToTheModulesTheDriverHolds)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"2", 2},
        {"128", IS_InstrumentSimulatedList::MaxModules},
        {"129", IS_InstrumentSimulatedList::MaxModules},
        {"100000", IS_InstrumentSimulatedList::MaxModules},
        {"2147483647", IS_InstrumentSimulatedList::MaxModules},
        {"0", 0},
        {"-3", -3},
    };
    for (const auto& [count, expected] : cases) {
        SCOPED_TRACE(count);
        const IS_InstrumentSimulatedList list(
            Write(QByteArray("[IS_Simulation=[n=1][instr1=[model=\"KX823\"][nbModules=") + count + "]]]"));
        ASSERT_EQ(1, list.Definitions().size());
        EXPECT_EQ(expected, list.Definitions().front().NbrModules());
    }
}

TEST_F(IS_InstrumentSimulatedListTest, UnusableFilesGiveNoInstruments)
{
    for (const char* text : {"", "[IS_Simulation=[n=1][c[=2]]", "[IS_Simulation=[n=\"two\"]]",
                             "[IS_Simulation=[instr1=[nbModules=\"two\"]]]"}) {
        SCOPED_TRACE(text);
        const IS_InstrumentSimulatedList list(Write(text));
        EXPECT_TRUE(list.Definitions().isEmpty());
    }
}

TEST(IS_InstrumentDefinition, TheClassFollowsTheFirstLetterWithItsCase)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"ZNT8966", IS_Definitions::G4Class}, {"znt8966", IS_Definitions::D1Class},
        {"JR596", IS_Definitions::T3Class},   {"jr596", IS_Definitions::D1Class},
        {"KX996", IS_Definitions::D1Class},   {"", IS_Definitions::D1Class},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(expected, IS_InstrumentDefinition(QString::fromLatin1(name), {}, 1).Class()) << name;
    }
}

TEST_F(IS_InstrumentSimulatedListTest, ADefaultFileThatCannotBeWrittenIsNotLeftBehindShort)
{
    const QString path = PathOf(QStringLiteral("IS_simulation.MvConfig"));
    const bool valid = UnderFileSizeLimit(8, [&] { return IS_InstrumentSimulatedList(path).IsValid(); });
    EXPECT_FALSE(valid);

    // The next start, with room on the disk, writes the default file again
    // in place of reading a cut one that lists no instrument.
    const IS_InstrumentSimulatedList again(path);
    EXPECT_TRUE(again.IsValid());
    ASSERT_EQ(1, again.Definitions().size());
    EXPECT_EQ("KX823", again.Definitions().front().Name());
}

TEST_F(IS_InstrumentSimulatedListTest, AFileCutShortAtAnyByteSimulatesNoInstrument)
{
    Z_Property root("IS_Simulation");
    root.AddProperty("n", int32_t{2});
    Z_Property* first = root.AddProperty("instr1");
    first->AddProperty("model", Z_String("JR596"));
    first->AddProperty("options", Z_String(""));
    first->AddProperty("nbModules", int32_t{2});
    Z_Property* second = root.AddProperty("instr2");
    second->AddProperty("model", Z_String("ZNT8966"));
    second->AddProperty("options", Z_String("x"));
    second->AddProperty("nbModules", int32_t{1});
    Z_String text;
    root.AsString(text);
    const QByteArray whole(text.Data(), static_cast<qsizetype>(text.Length()));

    // The whole file, with or without a last line end, lists both.
    for (const QByteArray& complete : {whole, whole + "\n"}) {
        const IS_InstrumentSimulatedList list(Write(complete));
        EXPECT_TRUE(list.IsValid());
        ASSERT_EQ(2, list.Definitions().size());
        EXPECT_EQ("JR596", list.Definitions()[0].Name());
        EXPECT_EQ(2, list.Definitions()[0].NbrModules());
        EXPECT_EQ("ZNT8966", list.Definitions()[1].Name());
    }
    // A cut file is no list of the user's: simulating what was read before
    // the cut would start other instruments (a KX823 in place of a missing
    // entry, one module in place of a missing count).
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const IS_InstrumentSimulatedList list(Write(whole.left(length)));
        EXPECT_TRUE(list.Definitions().isEmpty()) << "cut at " << length;
        EXPECT_FALSE(list.IsValid()) << "cut at " << length;
    }
}
