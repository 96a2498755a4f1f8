#include "IS_Collector.h"
#include "IS_Options.h"
#include "IS_ServerHooks.h"
#include "ServerFixture.h"

#include <QDir>
#include <QFile>

class IS_OptionsTest : public ServerFixture
{
protected:
    static void GiveServerOptions(const char* text)
    {
        IS_ServerHooks::SetServerOptionsText([text] { return text; });
    }
    static int IntOption(const char* key)
    {
        return IS_Options::instance()->Value(QString::fromLatin1(key)).toInt();
    }
};

TEST_F(IS_OptionsTest, LogsTheDefaultsInOrderUnderItsOwnName)
{
    for (const char* key : {"Network/Ports/TCP", "Network/Ports/UDPBroadcast"}) {
        StoreOption(QString::fromLatin1(key), QVariant());
    }
    IS_Options::instance();
    const QStringList lines = Messages(TakeLines(), QStringLiteral("\tInstrument Server Options"));
    const QString simulationFile = QDir::toNativeSeparators(HomePath() + "/MvServer/IS_simulation.MvConfig");
    const QStringList expected = {
        "---- Options -----",
        "Simulation file loaded: " + simulationFile,
        "Language options: Language=en",
        "Network options: Network/Ports/TCP=6544 -- Network/Ports/UDPBroadcast=6543 -- "
        "Network/Ports/UDPRegistering=6545",
        "General options: StartUp/EnableDMA=1 -- StartUp/SimulationMode=0 -- StartUp/SimulationIfNoInstr=0",
        "General options: StartUp/EnableZKBus=1 -- StartUp/CalOnStart=0 -- StartUp/CalOnStartDelay=0",
        "Performance options: Performance/EnableIRQ=0 -- Performance/IRQTimeout=250",
        "Performance options: Performance/EnableSleep=0 -- Performance/SleepValue=1",
        "Filename options: GeneratedFiles/FilenameFormat=instrName_sn_chx",
    };
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(QDir::toNativeSeparators(QString::fromLocal8Bit(qgetenv("MorvaneDxDir")) + "/lang"),
              IS_Options::instance()->Value(QStringLiteral("LanguagePath")).toString());
}

TEST_F(IS_OptionsTest, TheServerOptionsTextSetsOnlyWhatItGives)
{
    GiveServerOptions("[opts=[simulation=1][deep=[multi=0]][IRQTimeout=-999]"
                      "[GeneratedFiles/FilenameFormat=\"??\"]]");
    EXPECT_EQ(1, IntOption("StartUp/SimulationMode"));
    EXPECT_EQ(0, IntOption("StartUp/EnableZKBus"));
    // -999 and "??" stand for a key the host did not give.
    EXPECT_EQ(250, IntOption("Performance/IRQTimeout"));
    EXPECT_EQ("instrName_sn_chx",
              IS_Options::instance()->Value(QStringLiteral("GeneratedFiles/FilenameFormat")).toString());
    EXPECT_EQ(1, IntOption("StartUp/EnableDMA"));
    EXPECT_EQ(0, IntOption("StartUp/SimulationIfNoInstr"));
}

TEST_F(IS_OptionsTest, EveryKeyOfTheTextReachesItsOption)
{
    GiveServerOptions("[o=[DMA=5][simulation=6][simulationIfNoInstr=7][multi=8][calOnStart=9]"
                      "[calOnStartDelay=10][IRQEnable=11][IRQTimeout=12][sleepEnable=13][sleepVal=14]"
                      "[GeneratedFiles/FilenameFormat=\"sn\"]]");
    const char* const options[] = {"StartUp/EnableDMA",           "StartUp/SimulationMode",
                                   "StartUp/SimulationIfNoInstr", "StartUp/EnableZKBus",
                                   "StartUp/CalOnStart",          "StartUp/CalOnStartDelay",
                                   "Performance/EnableIRQ",       "Performance/IRQTimeout",
                                   "Performance/EnableSleep",     "Performance/SleepValue"};
    int expected = 5;
    for (const char* option : options) {
        EXPECT_EQ(expected++, IntOption(option)) << option;
    }
    EXPECT_EQ("sn",
              IS_Options::instance()->Value(QStringLiteral("GeneratedFiles/FilenameFormat")).toString());
}

// The host's text is UTF-8, as the command line it is built from: the
// format is kept and logged as the host wrote it.
TEST_F(IS_OptionsTest, TheFileNameFormatOfTheTextKeepsItsLettersBeyondLatin1)
{
    GiveServerOptions("[o=[GeneratedFiles/FilenameFormat=\"sn_\u00dcbersicht_\u6570\u636e\"]]");
    const QString format = QStringLiteral("sn_\u00dcbersicht_\u6570\u636e");
    EXPECT_EQ(format,
              IS_Options::instance()->Value(QStringLiteral("GeneratedFiles/FilenameFormat")).toString());
    EXPECT_EQ(QStringList{"Filename options: GeneratedFiles/FilenameFormat=" + format},
              Messages(TakeLines(), QStringLiteral("Filename options")));
}

TEST_F(IS_OptionsTest, AnUnreadableTextOrAWronglyTypedKeyChangesNothing)
{
    for (const char* text : {"[o=[simulation=1][c[=2]]", "[o=[simulation=\"one\"][multi=[x=1]]]"}) {
        SCOPED_TRACE(text);
        GiveServerOptions(text);
        EXPECT_EQ(0, IntOption("StartUp/SimulationMode"));
        EXPECT_EQ(1, IntOption("StartUp/EnableZKBus"));
        IS_Options::destroy();
    }
}

TEST_F(IS_OptionsTest, StoredValuesAreLoadedAndTheHostsTextWinsOverThem)
{
    StoreOption(QStringLiteral("Network/Ports/TCP"), 7000);
    StoreOption(QStringLiteral("StartUp/SimulationMode"), 1);
    GiveServerOptions("[o=[simulation=0]]");
    EXPECT_EQ(7000, IntOption("Network/Ports/TCP"));
    EXPECT_EQ(0, IntOption("StartUp/SimulationMode"));
}

TEST_F(IS_OptionsTest, ALanguageWithoutFilesWarnsAndFallsBackToEnglish)
{
    StoreOption(QStringLiteral("Language"), QStringLiteral("fr"));
    IS_Options::instance();
    const QStringList lines = TakeLines();
    EXPECT_EQ(QStringList{"Error during load of language files (fr)"},
              Messages(lines, QStringLiteral("language files")));
    EXPECT_EQ("en", IS_Options::instance()->Value(QStringLiteral("Language")).toString());
    EXPECT_EQ(QStringList{"Language options: Language=en"},
              Messages(lines, QStringLiteral("Language options")));
}

TEST_F(IS_OptionsTest, EnglishReadsNoTranslationAndAnotherApplicationGroupIsUsed)
{
    IS_Options::s_appName = QStringLiteral("MorvaneStelvo");
    StoreOption(QStringLiteral("StartUp/CalOnStart"), 1);
    IS_Options::instance();
    EXPECT_TRUE(Messages(TakeLines(), QStringLiteral("language files")).isEmpty());
    EXPECT_EQ(1, IntOption("StartUp/CalOnStart"));
    EXPECT_TRUE(IS_Options::instance()
                    ->Value(QStringLiteral("SimulationFilePath"))
                    .toString()
                    .endsWith(QStringLiteral("/MorvaneStelvo/IS_simulation.MvConfig")));
}

TEST_F(IS_OptionsTest, DestroyingSavesAndTheNextStoreReadsItBack)
{
    IS_Options::instance()->SetValue(QStringLiteral("calExFlags"), 3);
    IS_Options::destroy();
    EXPECT_EQ(3, IntOption("calExFlags"));
}
