#include "MVP_Options.h"

#include "FailingAllocations.h"
#include "FileSizeLimit.h"
#include "MVP_HomeFolder.h"
#include "MV_StatusCollector.h"
#include "QtPrinters.h"
#include "QtTestEnvironment.h"
#include "UnreadableFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A deliverable's store: its keys registered, then loaded, as subclasses do.
class TestOptions : public MVP_Options
{
public:
    explicit TestOptions(const QString& applicationGroup = QStringLiteral("MorvaneStelvo"))
        : MVP_Options(applicationGroup, QStringLiteral("MvSCl"))
    {
        StatusEmitter()->setObjectName(QStringLiteral("TestOptions"));
        AddKey(QStringLiteral("Network/Ports/TCP"), 6544, UserScope);
        AddKey(QStringLiteral("Language"), QStringLiteral("en"), UserScope);
        AddKey(QStringLiteral("Gain"), 1.5, UserScope);
        AddKey(QStringLiteral("Folders"), QStringList{QStringLiteral("a"), QStringLiteral("b")}, UserScope);
        AddKey(QStringLiteral("Language"), QStringLiteral("de"), GlobalScope);
        Load();
    }
};

// A store with no keys, or with a key of a type the settings store does
// not keep.
class BareOptions : public MVP_Options
{
public:
    BareOptions() : MVP_Options(QStringLiteral("MorvaneStelvo"), QStringLiteral("MvSCl")) {}
    using MVP_Options::AddKey;
};

} // namespace

// Collects the lines of a store's emitter; the settings folders start empty.
class MVP_OptionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QDir(QtTestEnvironment::UserSettingsFolder()).removeRecursively();
        QDir(QtTestEnvironment::SystemSettingsFolder()).removeRecursively();
        QFile::remove(QtTestEnvironment::SystemSettingsFolder());
    }

    void Watch(MVP_Options& options)
    {
        m_collector.AddSource(options.StatusEmitter(), MV_StatusCollector::Everything);
    }

    // The collected lines as "letter message".
    QStringList Messages()
    {
        QStringList lines;
        m_collector.TakeMessages(lines);
        QStringList messages;
        for (const QString& line : lines) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            messages << fields.value(0) + QLatin1Char(' ') + fields.value(2);
        }
        return messages;
    }

    static QString StoredFile(const QString& scopeFolder)
    {
        return scopeFolder + QStringLiteral("/Vornell/Morvane.conf");
    }

    MV_StatusCollector m_collector{QStringLiteral("Collector")};
};

TEST_F(MVP_OptionsTest, TheFirstRegistrationWinsAndTypesAreKept)
{
    TestOptions options;
    options.AddKey(QStringLiteral("Gain"), 9.0, MVP_Options::UserScope);
    EXPECT_EQ(options.DefaultValue(QStringLiteral("Gain")), QVariant(1.5));

    options.SetValue(QStringLiteral("Network/Ports/TCP"), QStringLiteral("12"));
    EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")), QVariant(12));
    options.SetValue(QStringLiteral("Network/Ports/TCP"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")), QVariant(12));
    options.SetValue(QStringLiteral("Gain"), 7);
    EXPECT_EQ(options.Value(QStringLiteral("Gain")), QVariant(7.0));
    options.SetValue(QStringLiteral("Language"), 42);
    EXPECT_EQ(options.Value(QStringLiteral("Language")), QVariant(QStringLiteral("42")));

    QVariant value;
    EXPECT_TRUE(options.GetValue(QStringLiteral("Language"), value, MVP_Options::GlobalScope));
    EXPECT_EQ(value, QVariant(QStringLiteral("de")));
    EXPECT_TRUE(options.ResetValue(QStringLiteral("Network/Ports/TCP")));
    EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")), QVariant(6544));
}

TEST_F(MVP_OptionsTest, UnknownKeysAreReportedAndChangeNothing)
{
    TestOptions options;
    Watch(options);
    QVariant value(5);
    options.SetValue(QStringLiteral("Nothing"), 1);
    EXPECT_FALSE(options.GetValue(QStringLiteral("Nothing"), value));
    EXPECT_FALSE(options.Value(QStringLiteral("Nothing")).isValid());
    EXPECT_FALSE(options.DefaultValue(QStringLiteral("Nothing")).isValid());
    EXPECT_FALSE(options.ResetValue(QStringLiteral("Nothing")));
    // The key exists only in the user table.
    EXPECT_FALSE(options.Value(QStringLiteral("Gain"), MVP_Options::GlobalScope).isValid());
    EXPECT_EQ(value, QVariant(5));
    EXPECT_EQ(
        Messages(),
        (QStringList{"W Cannot set value for key 'Nothing'", "W Cannot get value for key 'Nothing'",
                     "W Cannot get value for key 'Nothing'", "W Cannot get default value for key 'Nothing'",
                     "W Cannot set default value for key 'Nothing'", "W Cannot get value for key 'Gain'"}));
}

TEST_F(MVP_OptionsTest, EachTableIsKeptInItsOwnScopeAndReadBack)
{
    {
        TestOptions options;
        options.SetValue(QStringLiteral("Language"), QStringLiteral("fr"));
        options.SetValue(QStringLiteral("Network/Ports/TCP"), 7000);
        options.SetValue(QStringLiteral("Folders"), QStringList{QStringLiteral("x"), QStringLiteral("y, z")});
    }
    QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("fr"));
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Network/Ports/TCP")).toInt(), 7000);
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Gain")).toDouble(), 1.5);
    QSettings system(StoredFile(QtTestEnvironment::SystemSettingsFolder()), QSettings::IniFormat);
    EXPECT_EQ(system.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("de"));

    TestOptions options;
    Watch(options);
    options.Load();
    EXPECT_EQ(options.Value(QStringLiteral("Language")), QVariant(QStringLiteral("fr")));
    EXPECT_EQ(options.Value(QStringLiteral("Language"), MVP_Options::GlobalScope),
              QVariant(QStringLiteral("de")));
    EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")), QVariant(7000));
    EXPECT_EQ(options.Value(QStringLiteral("Folders")),
              QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y, z")}));
    // Loading logs every option of each table as a plain log line, which
    // the collector keeps out of its pending list.
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MVP_OptionsTest, LoadingKeepsDefaultsAndTextThatIsNoNumberReadsAsZero)
{
    {
        QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
        user.setValue(QStringLiteral("MorvaneStelvo/MvSCl/Network/Ports/TCP"), QStringLiteral("many"));
    }
    TestOptions options;
    EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")), QVariant(0));
    EXPECT_EQ(options.Value(QStringLiteral("Gain")), QVariant(1.5));
    EXPECT_EQ(options.Value(QStringLiteral("Language")), QVariant(QStringLiteral("en")));
}

// A number written by hand or by another program that the option's type
// cannot hold is no value of that option either.
TEST_F(MVP_OptionsTest, AStoredNumberPastTheOptionsRangeReadsAsZero)
{
    const struct
    {
        const char* tcp;
        const char* gain;
        int expectedTcp;
        double expectedGain;
    } cases[] = {
        {"99999999999", "1e400", 0, 0.0},       {"4294973840", "-1e400", 0, 0.0},
        {"-2147483649", "2.5", 0, 2.5},         {"2147483647", "-1e300", 2147483647, -1e300},
        {"-2147483648", "7", -2147483648, 7.0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.tcp);
        {
            QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
            user.setValue(QStringLiteral("MorvaneStelvo/MvSCl/Network/Ports/TCP"), QLatin1String(entry.tcp));
            user.setValue(QStringLiteral("MorvaneStelvo/MvSCl/Gain"), QLatin1String(entry.gain));
        }
        TestOptions options;
        EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")).toInt(), entry.expectedTcp);
        EXPECT_EQ(options.Value(QStringLiteral("Gain")).toDouble(), entry.expectedGain);
    }
}

// A number set on a numeric option is converted as a stored one is read:
// one the option's type cannot hold is no value of it on either path, not
// the low 32 bits of an integer or an infinite real.
TEST_F(MVP_OptionsTest, SettingANumberAgreesWithLoadingIt)
{
    const QString tcp = QStringLiteral("Network/Ports/TCP");
    const QString gain = QStringLiteral("Gain");
    QStringList texts{"12",         " 12",         "+5",          "7.9",
                      "4294973840", "99999999999", "-2147483649", "2147483648",
                      "2147483647", "-2147483648", "1e400",       "-1e400",
                      "1e308",      "inf",         "many",        ""};
    // Integers of every width, reals on both sides of the limits of a double.
    QRandomGenerator random(20270103);
    for (int round = 0; round < 100; ++round) {
        texts << QString::number(static_cast<qint64>(random.generate64()) >> random.bounded(64))
              << QStringLiteral("%1%2e%3")
                     .arg(random.bounded(2) == 0 ? QString() : QStringLiteral("-"))
                     .arg(random.generateDouble() * 10.0, 0, 'g', 17)
                     .arg(random.bounded(-330, 330));
    }
    TestOptions loader;
    TestOptions setter;
    QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        user.setValue(QStringLiteral("MorvaneStelvo/MvSCl/") + tcp, text);
        user.setValue(QStringLiteral("MorvaneStelvo/MvSCl/") + gain, text);
        user.sync();
        loader.Load();
        setter.SetValue(tcp, text);
        setter.SetValue(gain, text);
        EXPECT_EQ(setter.Value(tcp), loader.Value(tcp));
        EXPECT_EQ(setter.Value(gain), loader.Value(gain));
    }

    setter.SetValue(tcp, QStringLiteral("4294973840"));
    EXPECT_EQ(setter.Value(tcp), QVariant(0));
    setter.SetValue(tcp, QStringLiteral("2147483647"));
    EXPECT_EQ(setter.Value(tcp), QVariant(2147483647));
    setter.SetValue(tcp, QVariant(qlonglong(5000000000LL)));
    EXPECT_EQ(setter.Value(tcp), QVariant(0));
    setter.SetValue(tcp, QVariant(qlonglong(-5)));
    EXPECT_EQ(setter.Value(tcp), QVariant(-5));
    setter.SetValue(gain, QStringLiteral("1e400"));
    EXPECT_EQ(setter.Value(gain), QVariant(0.0));
    setter.SetValue(gain, QStringLiteral("-1e308"));
    EXPECT_EQ(setter.Value(gain), QVariant(-1e308));
}

TEST_F(MVP_OptionsTest, AStoreThatCouldNotBeReadKeepsItsValuesAndTakesOnlyTheSessionsChanges)
{
    // Written as another process left it, so that nothing of it is known
    // to this one before the store reads it.
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[MorvaneStelvo]\nMvSCl\\Language=fr\nMvSCl\\Network\\Ports\\TCP=7000\nMvSCl\\Gain=4.5\n");
    }
    const QByteArray native = QFile::encodeName(path);
    {
        std::optional<unreadable_file::UnreadableFile> unreadable(std::in_place, native.constData());
        TestOptions options;
        unreadable.reset();
        // The stored values could not be read this time: the defaults serve.
        EXPECT_EQ(options.Value(QStringLiteral("Language")), QVariant(QStringLiteral("en")));
        EXPECT_EQ(options.Value(QStringLiteral("Network/Ports/TCP")), QVariant(6544));
        options.SetValue(QStringLiteral("Gain"), 2.5);
        // Changed for a while and put back, as the exit does with a prompt.
        options.SetValue(QStringLiteral("Network/Ports/TCP"), 1);
        options.SetValue(QStringLiteral("Network/Ports/TCP"), 6544);
        options.ResetValue(QStringLiteral("Folders"));
    }
    QSettings user(path, QSettings::IniFormat);
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("fr"));
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Network/Ports/TCP")).toInt(), 7000);
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Gain")).toDouble(), 2.5);
    EXPECT_FALSE(user.contains(QStringLiteral("MorvaneStelvo/MvSCl/Folders")));
    // The global table was read as usual and is written whole.
    QSettings system(StoredFile(QtTestEnvironment::SystemSettingsFolder()), QSettings::IniFormat);
    EXPECT_EQ(system.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("de"));

    // Read as usual again, the store is whole and written whole.
    {
        TestOptions options;
        EXPECT_EQ(options.Value(QStringLiteral("Language")), QVariant(QStringLiteral("fr")));
        options.SetValue(QStringLiteral("Language"), QStringLiteral("it"));
    }
    user.sync();
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("it"));
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Gain")).toDouble(), 2.5);
}

// Two programs of one user with the same options, one started while the
// other runs: each writes what it changed, and an option it left as it read
// or last wrote it keeps what the other stored since. What the store lacks
// is written, changed or not.
TEST_F(MVP_OptionsTest, TwoProgramsOfOneUserKeepEachOthersChanges)
{
    QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
    const auto stored = [&user](const char* key) {
        user.sync();
        return user.value(QStringLiteral("MorvaneStelvo/MvSCl/") + QLatin1String(key));
    };
    auto first = std::make_unique<TestOptions>();
    first->Save();
    EXPECT_EQ(stored("Gain").toDouble(), 1.5);
    EXPECT_EQ(stored("Folders").toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    {
        TestOptions second;
        second.SetValue(QStringLiteral("Language"), QStringLiteral("fr"));
    }
    first->SetValue(QStringLiteral("Gain"), 2.5);
    first->Save();
    EXPECT_EQ(stored("Language").toString(), QStringLiteral("fr"));
    EXPECT_EQ(stored("Gain").toDouble(), 2.5);
    {
        TestOptions third;
        EXPECT_EQ(third.Value(QStringLiteral("Language")), QVariant(QStringLiteral("fr")));
        third.SetValue(QStringLiteral("Gain"), 3.5);
    }
    first.reset();
    EXPECT_EQ(stored("Gain").toDouble(), 3.5) << "the first program wrote back the value it had left";
    EXPECT_EQ(stored("Language").toString(), QStringLiteral("fr"));
    EXPECT_EQ(stored("Network/Ports/TCP").toInt(), 6544);
}

// A load that finds an option not stored keeps the value set in memory,
// which was neither read nor written: it is this program's change, and
// goes over what another program stores meanwhile.
TEST_F(MVP_OptionsTest, AChangeThatALoadFoundNotStoredIsStillWritten)
{
    QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
    TestOptions first;
    first.SetValue(QStringLiteral("Gain"), 2.5);
    first.Load();
    EXPECT_EQ(first.Value(QStringLiteral("Gain")), QVariant(2.5));
    {
        TestOptions second;
        second.SetValue(QStringLiteral("Gain"), 3.5);
    }
    first.Save();
    user.sync();
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Gain")).toDouble(), 2.5);
}

// Files that the settings store finds malformed although it reads and
// writes them: a byte-order mark an editor left, a comment in a form it
// does not know, a line of another program's group that holds no setting.
const char* const malformedFiles[] = {
    "\xEF\xBB\xBF[MorvaneStelvo]\nMvSCl\\Language=fr\n",
    "# kept by hand\n[MorvaneStelvo]\nMvSCl\\Language=fr\n",
    "[MorvaneStelvo]\nMvSCl\\Language=fr\n[Other]\nno setting here\n",
};

// A value written over such a file was written: it is what the store last
// wrote, and another program's change of it since is kept.
TEST_F(MVP_OptionsTest, AValueWrittenOverAMalformedFileKeepsAnotherProgramsChange)
{
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    for (const char* content : malformedFiles) {
        SCOPED_TRACE(content);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        auto first = std::make_unique<TestOptions>();
        EXPECT_EQ(first->Value(QStringLiteral("Language")), QVariant(QStringLiteral("fr")));
        first->SetValue(QStringLiteral("Gain"), 2.5);
        first->Save();
        {
            TestOptions second;
            EXPECT_EQ(second.Value(QStringLiteral("Gain")), QVariant(2.5));
            second.SetValue(QStringLiteral("Gain"), 3.5);
        }
        first.reset();
        QSettings user(path, QSettings::IniFormat);
        EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Gain")).toDouble(), 3.5);
        EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(),
                  QStringLiteral("fr"));
    }
}

TEST_F(MVP_OptionsTest, ListingShowsBothTables)
{
    TestOptions options;
    QStringList lines{QStringLiteral("old")};
    options.ListOptions(lines);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("*** REGISTRY GLOBAL options"));
    EXPECT_EQ(lines[1], QStringLiteral("Language = de"));
    EXPECT_EQ(lines[2], QStringLiteral("*** REGISTRY USER options"));
    const QStringList user = lines.mid(3);
    for (const char* line : {"Network/Ports/TCP = 6544", "Language = en", "Gain = 1.5", "Folders = a, b"}) {
        EXPECT_TRUE(user.contains(QString::fromLatin1(line))) << line;
    }
}

TEST_F(MVP_OptionsTest, AStoreWithoutKeysTouchesNoSettingsAndOtherTypesAreReported)
{
    {
        BareOptions bare;
        bare.Save();
        bare.Load();
    }
    EXPECT_FALSE(QFile::exists(StoredFile(QtTestEnvironment::UserSettingsFolder())));
    EXPECT_FALSE(QFile::exists(StoredFile(QtTestEnvironment::SystemSettingsFolder())));

    BareOptions options;
    Watch(options);
    options.AddKey(QStringLiteral("Since"), QDate(2010, 3, 22), MVP_Options::UserScope);
    options.Load();
    options.Save();
    EXPECT_EQ(Messages(), (QStringList{"E Settings: cannot read key 'Since', type 'QDate' not supported",
                                       "E Settings: cannot write to key 'Since'"}));
    EXPECT_EQ(options.Value(QStringLiteral("Since")), QVariant(QDate(2010, 3, 22)));
}

TEST_F(MVP_OptionsTest, ASystemScopeThatCannotBeWrittenIsReportedPerGlobalKey)
{
    // A file where the folder of the system scope should be: not even a
    // process with every right can write there.
    QFile blocker(QtTestEnvironment::SystemSettingsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto options = std::make_unique<TestOptions>();
    Watch(*options);
    options->Save();
    EXPECT_EQ(Messages(),
              QStringList{"E An access error occurred (e.g. trying to write to a read-only file)"});
    QSettings user(StoredFile(QtTestEnvironment::UserSettingsFolder()), QSettings::IniFormat);
    EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("en"));
}

// The settings store puts the whole file in the place of the former one,
// but takes it for written when only the last piece of it did not reach the
// disk: on a full disk the file of every deliverable's options (one file,
// a group each) was left cut, the options after the cut lost, and a value
// at the cut read back shortened.
TEST_F(MVP_OptionsTest, ASaveThatTheDiskTakesOnlyInPartLeavesTheFileAsItWas)
{
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    {
        TestOptions options;
    }
    {
        QSettings other(path, QSettings::IniFormat);
        other.setValue(QStringLiteral("Other/MvISl/Network/Ports/TCP"), 6544);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const QDir folder = QFileInfo(path).dir();
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    auto options = std::make_unique<TestOptions>();
    Watch(*options);
    options->SetValue(QStringLiteral("Language"), QString(20000, QLatin1Char('x')));
    // The store saves both tables as it goes.
    UnderFileSizeLimit(static_cast<rlim_t>(before.size()) + 1000, [&options] {
        options.reset();
        return 0;
    });
    EXPECT_EQ(Messages(),
              QStringList{"E An access error occurred (e.g. trying to write to a read-only file)"});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before) << "the options file was left cut";
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), files);

    // A first file that the disk took only in part is no file of options.
    ASSERT_TRUE(QFile::remove(path));
    options = std::make_unique<TestOptions>();
    Watch(*options);
    options->SetValue(QStringLiteral("Language"), QString(20000, QLatin1Char('x')));
    UnderFileSizeLimit(1000, [&options] {
        options.reset();
        return 0;
    });
    EXPECT_FALSE(Messages().isEmpty());
    QSettings stored(path, QSettings::IniFormat);
    EXPECT_FALSE(stored.contains(QStringLiteral("MorvaneStelvo/MvSCl/Language"))) << "a cut value was kept";
}

// A save whose own allocations run out of memory, wherever, leaves none of
// the second names it gives the file to check what the settings store
// wrote: each would keep a former content of the options beside the file
// for good. The settings store's own allocations are served: it does not
// survive one that fails.
TEST_F(MVP_OptionsTest, ASaveThatRunsOutOfMemoryLeavesNoSecondNameOfTheFile)
{
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    TestOptions options;
    options.Save();
    ASSERT_TRUE(QFile::exists(path));
    const QDir folder = QFileInfo(path).dir();
    int value = 0;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            options.SetValue(QStringLiteral("Network/Ports/TCP"), ++value);
            failing_allocations::uncountedObject = "libQt6";
            try {
                options.Save();
            } catch (...) {
                failing_allocations::uncountedObject = nullptr;
                throw;
            }
            failing_allocations::uncountedObject = nullptr;
        },
        [&](long number) {
            const QStringList left = folder.entryList(QStringList{QStringLiteral("*.kept.*")},
                                                      QDir::Files | QDir::Hidden | QDir::System);
            EXPECT_TRUE(left.isEmpty())
                << "allocation " << number << " left " << left.join(QLatin1Char(' ')).toStdString();
            for (const QString& name : left) {
                QFile::remove(folder.filePath(name));
            }
        });
    EXPECT_GT(failures, 0);
}

// The global options file shared with a group of users stays theirs when a
// superuser's program saves it (an installation run as the superuser): a
// file that became the superuser's would refuse every user's next save.
TEST_F(MVP_OptionsTest, ASuperusersSaveLeavesTheFileItsOwnersAndItsGroups)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may save over another user's file";
    }
    constexpr uid_t owner = 65534;
    constexpr gid_t group = 54321;
    const QString path = StoredFile(QtTestEnvironment::SystemSettingsFolder());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[MorvaneStelvo]\nMvSCl\\Language=de\n");
    }
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chown(native.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(native.constData(), 0664), 0);
    {
        BareOptions options;
        options.AddKey(QStringLiteral("Language"), QStringLiteral("en"), MVP_Options::GlobalScope);
        Watch(options);
        options.Load();
        options.SetValue(QStringLiteral("Language"), QStringLiteral("fr"), MVP_Options::GlobalScope);
        options.Save();
        EXPECT_EQ(Messages(), QStringList());
    }
    QSettings system(path, QSettings::IniFormat);
    EXPECT_EQ(system.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), QStringLiteral("fr"));
    struct stat saved
    {
    };
    ASSERT_EQ(::stat(native.constData(), &saved), 0);
    EXPECT_EQ(saved.st_uid, owner);
    EXPECT_EQ(saved.st_gid, group);
    EXPECT_EQ(saved.st_mode & 07777, 0664u);
}

// The same for a file the settings store finds malformed, which it
// writes all the same.
TEST_F(MVP_OptionsTest, ASuperusersSaveLeavesAMalformedFileItsOwners)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may save over another user's file";
    }
    constexpr uid_t owner = 65534;
    constexpr gid_t group = 54321;
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray native = QFile::encodeName(path);
    for (const char* content : malformedFiles) {
        SCOPED_TRACE(content);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        ASSERT_EQ(::chown(native.constData(), owner, group), 0);
        {
            TestOptions options;
            options.SetValue(QStringLiteral("Language"), QStringLiteral("it"));
        }
        QSettings user(path, QSettings::IniFormat);
        EXPECT_EQ(user.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(),
                  QStringLiteral("it"));
        struct stat saved
        {
        };
        ASSERT_EQ(::stat(native.constData(), &saved), 0);
        EXPECT_EQ(saved.st_uid, owner);
        EXPECT_EQ(saved.st_gid, group);
    }
}

TEST_F(MVP_OptionsTest, FoldersComeFromTheEnvironment)
{
    {
        TestOptions options(QStringLiteral("MorvaneStelvo"));
        EXPECT_EQ(options.RootDirectory(), QDir::toNativeSeparators(QtTestEnvironment::RootFolder() + "/"));
        EXPECT_EQ(options.DriverDirectory(),
                  QDir::toNativeSeparators(QtTestEnvironment::DriverFolder() + "/"));
        EXPECT_EQ(options.BaseDirectory(),
                  QDir::toNativeSeparators(QtTestEnvironment::RootFolder() + "/MorvaneStelvo/"));
    }
    const QByteArray root = qgetenv("MorvaneDxRoot");
    const QByteArray driver = qgetenv("MorvaneDxDir");
    qputenv("MorvaneDxRoot", "/opt//Morvane/./x/..");
    qunsetenv("MorvaneDxDir");
    {
        BareOptions options;
        EXPECT_EQ(options.RootDirectory(), QStringLiteral("/opt/Morvane/"));
        EXPECT_EQ(options.DriverDirectory(), QStringLiteral("/"));
        EXPECT_EQ(options.BaseDirectory(), QStringLiteral("/opt/Morvane/MorvaneStelvo/"));
    }
    qputenv("MorvaneDxRoot", root);
    qputenv("MorvaneDxDir", driver);
}

namespace {

// While set, every look-up of a user in the password database given a
// smaller buffer than this answers ERANGE, as for an entry that large (a
// long comment field, a directory service's entry); every other look-up,
// and every one while it is 0, is the database's own.
std::atomic<size_t> passwordEntrySize{0};

} // namespace

extern "C" __attribute__((visibility("default"))) int
getpwuid_r(uid_t user, struct passwd* entry, char* buffer, size_t size, struct passwd** found)
{
    using Lookup = int (*)(uid_t, struct passwd*, char*, size_t, struct passwd**);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getpwuid_r"));
    if (size < passwordEntrySize.load()) {
        *found = nullptr;
        return ERANGE;
    }
    return next(user, entry, buffer, size, found);
}

namespace {

// The user's home as the password database gives it; HOME as it was before
// the test, put back after it.
class MVP_HomeFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct passwd* const user = ::getpwuid(::getuid());
        own = user != nullptr ? QDir::cleanPath(QFile::decodeName(user->pw_dir)) : QString();
        if (own.isEmpty()) {
            GTEST_SKIP() << "the user has no home in the password database";
        }
    }

    void TearDown() override
    {
        if (kept) {
            qputenv("HOME", *kept);
        } else {
            qunsetenv("HOME");
        }
    }

    QString own;
    const std::optional<QByteArray> kept =
        qEnvironmentVariableIsSet("HOME") ? std::optional<QByteArray>(qgetenv("HOME")) : std::nullopt;
};

} // namespace

// The home of the data folder and the logs: HOME where it names a folder,
// and the user's own from the password database where it is unset or empty,
// for which Qt gives the root folder.
TEST_F(MVP_HomeFolderTest, IsHomeOrElseTheUsersOwn)
{
    const struct
    {
        std::optional<QByteArray> home;
        QString expected;
    } cases[] = {
        {std::nullopt, own},
        {QByteArray(), own},
        {QByteArray("/srv/lab//home/"), QStringLiteral("/srv/lab/home")},
        {QByteArray("/srv/my lab"), QStringLiteral("/srv/my lab")},
    };
    for (const auto& [home, expected] : cases) {
        if (home) {
            qputenv("HOME", *home);
        } else {
            qunsetenv("HOME");
        }
        EXPECT_EQ(MVP_HomeFolder::Path(), expected) << (home ? home->constData() : "unset");
    }
}

// The size the C library suggests for an entry of the password database is
// only a start: an entry larger than it is found with a larger buffer, and
// one larger than any buffer asked for leaves the root folder Qt gives, as
// a user without an entry has, rather than asking for ever.
TEST_F(MVP_HomeFolderTest, AnEntryLargerThanTheSuggestedBufferIsFound)
{
    qunsetenv("HOME");
    const struct
    {
        size_t entrySize;
        QString expected;
    } cases[] = {
        {size_t{64} * 1024, own},
        {size_t{1} << 40, QDir::rootPath()},
    };
    for (const auto& [entrySize, expected] : cases) {
        passwordEntrySize = entrySize;
        EXPECT_EQ(MVP_HomeFolder::Path(), expected) << entrySize << " bytes";
    }
    passwordEntrySize = 0;
}

namespace {

// While set, every hard link answers EPERM, as in a folder whose file system
// keeps no second names of a file (a FAT volume, some network shares).
std::atomic<bool> linksRefused{false};

} // namespace

extern "C" __attribute__((visibility("default"))) int link(const char* from, const char* to)
{
    using Link = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    if (linksRefused.load()) {
        errno = EPERM;
        return -1;
    }
    return next(from, to);
}

namespace {

// While set, the former settings file cannot be put back under its own name
// (a rename from a second name of that file fails), and the settings file
// itself cannot be removed, as on a volume that fails its writes
// part-way through.
std::atomic<ino_t> formerFileRefused{0};
std::atomic<bool> settingsFileRemovalRefused{false};
QByteArray refusedPath;

bool IsFormerFile(const char* path)
{
    struct stat named
    {
    };
    return formerFileRefused.load() != 0 && ::lstat(path, &named) == 0 &&
           named.st_ino == formerFileRefused.load();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (IsFormerFile(from)) {
        errno = EIO;
        return -1;
    }
    return next(from, to);
}

extern "C" __attribute__((visibility("default"))) int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    static const auto next = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    if (settingsFileRemovalRefused.load() && refusedPath == path) {
        errno = EIO;
        return -1;
    }
    return next(path);
}

// A save that the disk took only in part, whose settings file can then
// neither be given back its former content nor, as a first file, be
// removed, wrote no value: the access error is reported, and the value is
// written at the next save. The store has the one option, which no other
// write of it rewrites.
TEST_F(MVP_OptionsTest, ACutSaveThatCannotBeUndoneIsReportedAndWrittenAgain)
{
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    refusedPath = QFile::encodeName(path);
    const QString key = QStringLiteral("Language");
    const QString language(20000, QLatin1Char('x'));
    const auto makeOptions = [&key] {
        auto options = std::make_unique<BareOptions>();
        options->AddKey(key, QStringLiteral("en"), MVP_Options::UserScope);
        options->Load();
        return options;
    };
    for (const bool former : {true, false}) {
        SCOPED_TRACE(former ? "a former file" : "a first file");
        QDir(QtTestEnvironment::UserSettingsFolder()).removeRecursively();
        rlim_t limit = 1000;
        if (former) {
            makeOptions().reset();
            struct stat written
            {
            };
            ASSERT_EQ(::stat(refusedPath.constData(), &written), 0);
            limit += static_cast<rlim_t>(written.st_size);
            formerFileRefused = written.st_ino;
        } else {
            settingsFileRemovalRefused = true;
        }
        auto options = makeOptions();
        Watch(*options);
        options->SetValue(key, language);
        UnderFileSizeLimit(limit, [&options] {
            options->Save();
            return 0;
        });
        formerFileRefused = 0;
        settingsFileRemovalRefused = false;
        EXPECT_EQ(Messages(),
                  QStringList{"E An access error occurred (e.g. trying to write to a read-only file)"});
        options->Save();
        EXPECT_EQ(Messages(), QStringList());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("Language=" + language.toLatin1() + '\n'))
            << "the value was not written again";
    }
}

// A settings folder that takes no hard links still keeps the options saved
// there, the first file of them as every later one.
TEST_F(MVP_OptionsTest, AFolderThatTakesNoHardLinksKeepsTheOptionsSaved)
{
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    linksRefused = true;
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("it")}) {
        auto options = std::make_unique<TestOptions>();
        Watch(*options);
        options->SetValue(QStringLiteral("Language"), language);
        options.reset();
        EXPECT_EQ(Messages(), QStringList()) << language.toStdString();
        QSettings stored(path, QSettings::IniFormat);
        EXPECT_EQ(stored.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(), language);
    }
    linksRefused = false;
}

// The settings store reads a key's name with empty parts (an empty or blank
// section, a slash in front of a section) as it stands and writes it
// without them: a file that holds one, as an edited or another program's
// file may, is saved over all the same and keeps the key under the name
// written.
TEST_F(MVP_OptionsTest, AFileWithKeyNamesOfEmptyPartsTakesASave)
{
    const QString path = StoredFile(QtTestEnvironment::UserSettingsFolder());
    for (const QByteArray& content :
         {QByteArray("[]\nk=1\n"), QByteArray("[ ]\nk=1\n"), QByteArray("[/a]\nc=1\n")}) {
        QDir(QtTestEnvironment::UserSettingsFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto options = std::make_unique<TestOptions>();
        Watch(*options);
        options->SetValue(QStringLiteral("Language"), QStringLiteral("it"));
        options.reset();
        EXPECT_EQ(Messages(), QStringList()) << content.constData();
        QSettings stored(path, QSettings::IniFormat);
        EXPECT_EQ(stored.value(QStringLiteral("MorvaneStelvo/MvSCl/Language")).toString(),
                  QStringLiteral("it"))
            << content.constData();
        EXPECT_EQ(stored.value(QStringLiteral("MorvaneStelvo/MvSCl/Network/Ports/TCP")).toInt(), 6544)
            << content.constData();
    }
}
