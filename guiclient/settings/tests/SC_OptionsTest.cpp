#include "SC_Options.h"

#include "FileSizeLimit.h"
#include "MV_Table.h"
#include "QtPrinters.h"
#include "QtTestEnvironment.h"
#include "SC_Collector.h"
#include "SharedFolderLinks.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

// Each test keeps its values in a settings group of its own and its files
// in a fresh base folder.
class SC_OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int run = 0;
        SC_Options::s_appName = QStringLiteral("OptionsTest%1").arg(++run);
        SC_Options::s_baseFolder = m_folder.Path();
    }

    void TearDown() override
    {
        SC_Options::Destroy();
        SC_Collector::Destroy();
        SC_Options::s_appName = QStringLiteral("MorvaneStelvo");
    }

    static SC_Options* Store() { return SC_Options::instance(); }

    void Restart()
    {
        SC_Options::Destroy();
        SC_Options::instance();
    }

    TestFolder m_folder;
};

TEST_F(SC_OptionsTest, FirstStartGivesTheDefaultsOfTheTable)
{
    const QString base = m_folder.Path();
    const std::pair<const char*, QVariant> defaults[] = {
        {"AutoSelectNewConfigurables", 0},
        {"LastLoadedConfigurationFilepath", QString()},
        {"Language", QStringLiteral("en")},
        {"Servers", QStringList()},
        {"General/ResourceFormat/ChannelFormat", 2},
        {"General/SystemConfiguration/DisplayDialog", 1},
        {"General/Directories/DefaultConfigurations", base},
        {"ChannelSummary/Opacity", 1.0},
        {"InstrumentSettings/FactorySettings/DefaultFilepath",
         QStringLiteral("FactoryInstrumentSettings.MvSettings")},
        {"InstrumentSettings/Tooltips/Columns", 1},
        {"InstrumentSettings/CellColors/Default", QStringLiteral("#ffffff")},
        {"InstrumentSettings/CellColors/Coerced", QStringLiteral("#b6caea")},
        {"InstrumentSettings/CellColors/CustomDisabled", QStringLiteral("#ffebeb")},
        {"InstrumentSettings/CellColors/ReadOnly", QStringLiteral("#e6e6e6")},
        {"SetupManager/Directories/Prompt", 1},
        {"ChannelView/Temperature/AlarmValue", 3},
        {"SingleShot/Directories/Archive", base + QStringLiteral("/Archives")},
        {"SingleShot/HardwareOutput/SerialPort", QStringLiteral("COM1")},
        {"AutoStore/NumberOfAcquisitions", 100},
        {"CounterDisplay/HelpFilename", QStringLiteral("counter-display-manual.html")},
        {"CounterDisplay/Custom/UserIconFilepath", base + QStringLiteral("/CustomCounterDisplay_22x22.xpm")},
    };
    SC_Options* options = Store();
    EXPECT_EQ(options->objectName(), QStringLiteral("SC_Options"));
    for (const auto& [key, value] : defaults) {
        const QVariant read = options->Value(QString::fromLatin1(key));
        EXPECT_EQ(read, value) << key;
        EXPECT_EQ(read.typeId(), value.typeId()) << key;
    }
    QStringList lines;
    options->ListOptions(lines);
    EXPECT_EQ(lines.filter(QStringLiteral(" = ")).size(), 66) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(SC_OptionsTest, SecondStartReadsTheValuesOfTheFirstAndConvertsTypes)
{
    Store()->SetValue(QStringLiteral("ChannelView/Temperature/WarningValue"), QStringLiteral("5"));
    Store()->SetValue(QStringLiteral("AutoStore/ExperimentName"), QStringLiteral("Run7"));
    const QVariant warning = Store()->Value(QStringLiteral("ChannelView/Temperature/WarningValue"));
    EXPECT_EQ(warning.typeId(), QMetaType::Int);
    EXPECT_EQ(warning.toInt(), 5);
    Restart();
    EXPECT_EQ(Store()->Value(QStringLiteral("ChannelView/Temperature/WarningValue")), QVariant(5));
    EXPECT_EQ(Store()->Value(QStringLiteral("AutoStore/ExperimentName")), QVariant(QStringLiteral("Run7")));
}

TEST_F(SC_OptionsTest, LoadSetsTheColumnTooltipSwitchAndAnEmptyLanguageBecomesEn)
{
    MV_Table::columnTooltips = false;
    Store();
    EXPECT_TRUE(MV_Table::columnTooltips);
    Store()->SetValue(QStringLiteral("InstrumentSettings/Tooltips/Columns"), 0);
    Store()->SetValue(QStringLiteral("Language"), QString());
    Restart();
    EXPECT_FALSE(MV_Table::columnTooltips);
    EXPECT_EQ(Store()->Value(QStringLiteral("Language")), QVariant(QStringLiteral("en")));
    MV_Table::columnTooltips = false;
}

TEST_F(SC_OptionsTest, LogFileAndIconInTheBaseFolder)
{
    Store();
    EXPECT_TRUE(QFileInfo::exists(m_folder.PathOf(QStringLiteral("MvSC_.MvLog"))));
    const QImage icon(m_folder.PathOf(QStringLiteral("CustomCounterDisplay_22x22.xpm")));
    EXPECT_EQ(icon.size(), QSize(22, 22));
    // The image format follows the file's suffix.
    QFile file(m_folder.PathOf(QStringLiteral("CustomCounterDisplay_22x22.xpm")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readLine().startsWith("/* XPM */"));
}

// The store's own lines, those of its load as well as its warnings, name
// the GUI client's store as their source, so that the log tells them from
// the client's and the server's stores.
TEST_F(SC_OptionsTest, TheStoresLinesNameItAsTheirSource)
{
    Store()->Value(QStringLiteral("NoSuchKey"));
    QFile log(m_folder.PathOf(QStringLiteral("MvSC_.MvLog")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'));
    for (const QString& message :
         {QStringLiteral("Language = en"), QStringLiteral("Cannot get value for key 'NoSuchKey'")}) {
        const QStringList found = lines.filter(QLatin1Char('\t') + message + QLatin1Char('\t'));
        ASSERT_EQ(found.size(), 1) << message.toStdString();
        EXPECT_EQ(found.first().section(QLatin1Char('\t'), 3), QStringLiteral("SC_Options"))
            << message.toStdString();
    }
}

TEST_F(SC_OptionsTest, AnExistingIconIsNotRewritten)
{
    const QString path = m_folder.PathOf(QStringLiteral("CustomCounterDisplay_22x22.xpm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    Store();
    QFile reread(path);
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    EXPECT_EQ(reread.readAll(), QByteArray("mine"));
}

// An icon the disk took only in part would stand for the image at every
// later start, which writes none where a file is: it is whole or not there.
TEST_F(SC_OptionsTest, AnIconTheDiskTookOnlyInPartIsWrittenAgainAtTheNextStart)
{
    const QString path = m_folder.PathOf(QStringLiteral("CustomCounterDisplay_22x22.xpm"));
    UnderFileSizeLimit(64, [] { return Store(); });
    EXPECT_TRUE(QImage(path).isNull()) << "a cut icon reads as no image";
    Restart();
    EXPECT_EQ(QImage(path).size(), QSize(22, 22));
}

// The whole-or-nothing write leaves no temporary file beside the icon, and
// the icon it writes gets the permissions any new file of the folder gets.
TEST_F(SC_OptionsTest, AnIconWrittenWholeOrNotAtAllLeavesNoOtherFileAndKeepsTheUsualPermissions)
{
    const QString name = QStringLiteral("CustomCounterDisplay_22x22.xpm");
    UnderFileSizeLimit(64, [] { return Store(); });
    SC_Options::Destroy();
    const QDir folder(m_folder.Path());
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(files.filter(name).isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
    Store();
    QFile plain(m_folder.PathOf(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(QFileInfo(m_folder.PathOf(name)).permissions(), plain.permissions());
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).filter(name), QStringList{name});
}

// A base folder that every user may write in and only owners may rename in
// may hold, at the icon's fixed name, a link another user placed there to a
// file still to be made: the icon must not make that file for them. A link
// that may be followed gets its icon where it points, and stays a link.
TEST_F(SC_OptionsTest, AnIconLinkAnotherUserPlacedInASharedBaseFolderIsNotFollowed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may make another user's link here";
    }
    for (const SharedFolderLink& entry : SharedFolderLinks) {
        SCOPED_TRACE(entry.Description());
        TestFolder folder;
        const QString shared = folder.PathOf(QStringLiteral("shared"));
        ASSERT_TRUE(entry.Make(QFile::encodeName(shared).toStdString(), "CustomCounterDisplay_22x22.xpm",
                               "../named.xpm"));
        SC_Options::s_baseFolder = shared;
        Restart();
        SC_Options::Destroy();
        const QString named = folder.PathOf(QStringLiteral("named.xpm"));
        EXPECT_EQ(QFileInfo::exists(named), entry.followed);
        EXPECT_EQ(QImage(named).isNull(), !entry.followed);
        EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/CustomCounterDisplay_22x22.xpm")).isSymLink());
    }
}

TEST_F(SC_OptionsTest, FactorySettingsFileLiesInTheDriverFolder)
{
    EXPECT_EQ(Store()->FactorySettingsFilepath(),
              QDir::toNativeSeparators(QDir::cleanPath(QtTestEnvironment::DriverFolder()) +
                                       QStringLiteral("/FactoryInstrumentSettings.MvSettings")));
    EXPECT_EQ(Store()->SettingsFilepath(),
              m_folder.Path() + QStringLiteral("/InstrumentSettings.MvSettings"));
}

// An unset or empty MorvaneDxDir leaves the driver folder just a separator;
// the factory settings must then come from the working folder, with a
// warning, and never from the root folder.
TEST_F(SC_OptionsTest, FactorySettingsFileWithoutDriverFolderLiesInTheWorkingFolder)
{
    const QByteArray kept = qgetenv("MorvaneDxDir");
    for (const bool set : {false, true}) {
        if (set) {
            qputenv("MorvaneDxDir", QByteArray());
        } else {
            qunsetenv("MorvaneDxDir");
        }
        Restart();
        QStringList earlier;
        SC_Collector::instance()->TakeMessages(earlier);
        const QString path = Store()->FactorySettingsFilepath();
        QStringList lines;
        SC_Collector::instance()->TakeMessages(lines);
        EXPECT_EQ(path, QDir::toNativeSeparators(QDir::currentPath() +
                                                 QStringLiteral("/FactoryInstrumentSettings.MvSettings")))
            << "set " << set;
        EXPECT_EQ(lines.filter(QStringLiteral("MorvaneDxDir is not defined")).size(), 1)
            << "set " << set << ": " << lines.join(QLatin1Char('\n')).toStdString();
    }
    qputenv("MorvaneDxDir", kept);
}

TEST_F(SC_OptionsTest, AddingTwiceKeepsOneEntryInListAndOption)
{
    SC_Options* options = Store();
    EXPECT_TRUE(options->AddSelectedResource(QStringLiteral("I1<ch1>")));
    EXPECT_FALSE(options->AddSelectedResource(QStringLiteral("I1<ch1>")));
    EXPECT_EQ(options->Value(QStringLiteral("SelectedConfigurables")), QVariant(QStringList{"I1<ch1>"}));
    EXPECT_EQ(options->AddSelectedResources({"I1<ch2>", "I1<ch1>", "I2", "i2"}),
              (QStringList{"I1<ch2>", "I2", "i2"}));
    EXPECT_EQ(options->RemoveSelectedResources({"I9", "I2", "I2"}), QStringList{"I2"});
    EXPECT_FALSE(options->RemoveSelectedResource(QStringLiteral("I2")));
    EXPECT_EQ(options->SelectedResources(true), (QStringList{"I1<ch1>", "I1<ch2>", "i2"}));
    EXPECT_EQ(options->KeepSelectedResources({"I1<ch2>", "I7"}), (QStringList{"I1<ch1>", "i2"}));
    EXPECT_EQ(options->Value(QStringLiteral("SelectedConfigurables")), QVariant(QStringList{"I1<ch2>"}));
}

TEST_F(SC_OptionsTest, SelectedResourcesFollowTheViewSwitches)
{
    struct Case
    {
        int showChannels;
        int showExternals;
        bool all;
        QStringList shown;
    };
    const QStringList held = {"I1<ch1>", "I1<ext1>", "I2", "I3<common>"};
    const Case cases[] = {
        {1, 1, false, held}, {1, 0, false, {"I1<ch1>", "I2", "I3<common>"}},
        {1, 0, true, held},  {0, 1, false, {"I1<ext1>"}},
        {0, 0, false, {}},   {0, 0, true, held},
    };
    SC_Options* options = Store();
    options->SetSelectedResources(held);
    for (const Case& c : cases) {
        options->SetValue(QStringLiteral("ChannelView/ShowChannels"), c.showChannels);
        options->SetValue(QStringLiteral("ChannelView/ShowExternals"), c.showExternals);
        EXPECT_EQ(options->SelectedResources(c.all), c.shown) << c.showChannels << c.showExternals << c.all;
    }
}

TEST_F(SC_OptionsTest, SelectedInstrumentsAreDistinctInOrder)
{
    SC_Options* options = Store();
    options->SetSelectedResources({"I1<ch1>", "I1<ch2>", "I2", "I1<ext1>"});
    EXPECT_EQ(options->SelectedInstruments(), (QStringList{"I1", "I2"}));
}

TEST_F(SC_OptionsTest, SettingAnEmptySelectionLeavesTheOption)
{
    SC_Options* options = Store();
    options->SetSelectedResources({"I1", "I2", "I1"});
    EXPECT_EQ(options->Value(QStringLiteral("SelectedConfigurables")), QVariant(QStringList{"I1", "I2"}));
    options->SetSelectedResources({});
    EXPECT_TRUE(options->SelectedResources(true).isEmpty());
    EXPECT_EQ(options->Value(QStringLiteral("SelectedConfigurables")), QVariant(QStringList{"I1", "I2"}));
}
