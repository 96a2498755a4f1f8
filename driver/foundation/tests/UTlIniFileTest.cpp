#include "UTlIniFile.h"

#include "MvDrvSafetyLock.h"

#include "CommaLocale.h"
#include "EnvironmentVariableHold.h"
#include "MissingTool.h"
#include "WorkingFolderHold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const IniTestFolderVariable = "MV_INI_TEST_FOLDER";

} // namespace

class UTlIniFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "UTlIniFileTest.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        ::unsetenv(IniTestFolderVariable);
    }

    void TearDown() override
    {
        ::unsetenv(IniTestFolderVariable);
        std::filesystem::remove_all(m_folder);
    }

    std::string WriteIni(const std::string& content, const std::string& name = "MvDrv4.ini") const
    {
        const std::string path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // The folder the variable names, holding an ini file that says so.
    std::filesystem::path ConfiguredFolder() const
    {
        const std::filesystem::path configured = m_folder / "configured";
        std::filesystem::create_directories(configured);
        std::ofstream(configured / "MvDrv4.ini") << "WHERE=configured\n";
        EXPECT_EQ(::setenv(IniTestFolderVariable, configured.c_str(), 1), 0);
        return configured;
    }

    // The ini file found is the one of the variable's folder.
    static void ExpectTheConfiguredFile(const std::filesystem::path& configured)
    {
        const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
        EXPECT_EQ(ini.GetValue("WHERE="), "configured");
        EXPECT_EQ(ini.GetInfo(), (configured / "MvDrv4.ini").string() + ", Sparsed: 'WHERE=configured'");
    }

    std::filesystem::path m_folder;
};

TEST_F(UTlIniFileTest, NamesAreUpperCasedAndTheLastLineWins)
{
    const UTlIniFile ini(WriteIni("fpgapath=/a\nFPGAPATH=/b\nX=1=2\n").c_str(), nullptr);
    EXPECT_EQ(ini.GetValue("FPGAPATH="), "/b");
    EXPECT_EQ(ini.GetValue("FPGAPATH"), "");
    EXPECT_EQ(ini.GetValue("fpgapath="), "");
    EXPECT_EQ(ini.GetValue("X="), "1=2");
    EXPECT_EQ(&ini.GetValue("MISSING="), &UTlIniFile::emptyResult);
    EXPECT_EQ(&ini.GetValue(nullptr), &UTlIniFile::emptyResult);
}

TEST_F(UTlIniFileTest, LinesAreTakenAsTheyStand)
{
    const UTlIniFile ini(
        WriteIni(
            "; comment without setting\n[SECTION]\n\nCALPATH = /x\r\nDOS=/dos\r\nUNIX=/unix\nLAST=/end\r")
            .c_str(),
        nullptr);
    EXPECT_EQ(ini.GetValue("CALPATH="), "");
    EXPECT_EQ(ini.GetValue("CALPATH ="), " /x");
    EXPECT_EQ(ini.GetValue("DOS="), "/dos");
    EXPECT_EQ(ini.GetValue("UNIX="), "/unix");
    EXPECT_EQ(ini.GetValue("LAST="), "/end\r");
}

// The last line of a file may end without a line feed: only a carriage
// return before its last character is taken off, never that character.
TEST_F(UTlIniFileTest, TheLastLineWithoutALineFeedKeepsItsLastCharacter)
{
    struct Case
    {
        std::string content;
        std::string value;
    };
    const Case cases[] = {
        {"K=a\rb", "ab"},       {"K=a\r", "a\r"},          {"K=\r", "\r"},
        {"K=ab\r\rc", "ab\rc"}, {"J=1\nK=/fw\rX", "/fwX"}, {"K=a\r\n", "a"},
    };
    for (const Case& testCase : cases) {
        const UTlIniFile ini(WriteIni(testCase.content).c_str(), nullptr);
        EXPECT_EQ(ini.GetValue("K="), testCase.value) << testCase.content;
    }
}

// An editor that saves the file as UTF-8 may put its mark before the first
// line: the first setting is read as written all the same, whatever the
// line ends; the same bytes anywhere else are text of the line.
TEST_F(UTlIniFileTest, AByteOrderMarkBeforeTheFirstLineLeavesItsSettingReadable)
{
    struct Case
    {
        std::string content;
        std::string fpgaPath;
        std::string calPath;
        std::string info;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const Case cases[] = {
        {mark + "FPGAPATH=/fw\nCALPATH=/cal\n", "/fw", "/cal", "'CALPATH=/cal', 'FPGAPATH=/fw'"},
        {mark + "fpgapath=/fw\r\nCALPATH=/cal\r\n", "/fw", "/cal", "'CALPATH=/cal', 'FPGAPATH=/fw'"},
        {mark + "FPGAPATH=/fw", "/fw", "", "'FPGAPATH=/fw'"},
        {mark + "; site settings\nFPGAPATH=/fw\n", "/fw", "", "'FPGAPATH=/fw'"},
        {"FPGAPATH=/fw\n" + mark + "CALPATH=/cal\n", "/fw", "", "'FPGAPATH=/fw', '" + mark + "CALPATH=/cal'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string path = WriteIni(c.content);
        const UTlIniFile ini(path.c_str(), nullptr);
        EXPECT_EQ(ini.GetValue("FPGAPATH="), c.fpgaPath);
        EXPECT_EQ(ini.GetValue("CALPATH="), c.calPath);
        EXPECT_EQ(ini.GetInfo(), path + ", Sparsed: " + c.info);
    }
}

TEST_F(UTlIniFileTest, ALongLineIsReadWhole)
{
    const std::string longValue(598, 'v');
    const std::string tail = std::string(100, 't') + "=tail";
    const UTlIniFile ini(WriteIni("K=" + longValue + "\nL=" + longValue + tail + "\nNEXT=1\n").c_str(),
                         nullptr);
    EXPECT_EQ(ini.GetValue("K="), longValue);
    EXPECT_EQ(ini.GetValue("L="), longValue + tail);
    EXPECT_EQ(ini.GetValue("NEXT="), "1");
    EXPECT_EQ(ini.GetInfo().find("TTT"), std::string::npos);
}

// A NUL ends the text of a line, not the line: the next line keeps its
// setting, and the rest of the line after the NUL, however long, never
// becomes one.
TEST_F(UTlIniFileTest, ANulEndsTheTextOfItsLineButNotTheLine)
{
    using namespace std::string_literals;
    const std::string longValue(600, 'v');
    const UTlIniFile ini(WriteIni("A=1\0junk\n\0lead\nM=m\nB=2\r\0x\nL="s + longValue + "\0tail\nK=k\0"s +
                                  std::string(600, 'x') + "=y\nLAST=end\n")
                             .c_str(),
                         nullptr);
    EXPECT_EQ(ini.GetValue("A="), "1");
    EXPECT_EQ(ini.GetValue("M="), "m");
    EXPECT_EQ(ini.GetValue("B="), "2");
    EXPECT_EQ(ini.GetValue("L="), longValue);
    EXPECT_EQ(ini.GetValue("K="), "k");
    EXPECT_EQ(ini.GetValue("LAST="), "end");
    EXPECT_EQ(ini.GetInfo().find("XXX"), std::string::npos);
}

TEST_F(UTlIniFileTest, EnvironmentReferencesAreExpandedOnce)
{
    const EnvironmentVariableHold driverFolder("MorvaneDxDir", nullptr);
    const EnvironmentVariableHold unset("MV_INI_TEST_UNSET", nullptr);
    const EnvironmentVariableHold first("MV_INI_TEST_A", nullptr);
    const EnvironmentVariableHold second("MV_INI_TEST_B", nullptr);
    const std::string content = "FW=%MorvaneDxDir%/fw\nPERCENT=100%\nUNSET=%MV_INI_TEST_UNSET%/x\n"
                                "PAIR=%MV_INI_TEST_UNSET%MV_INI_TEST_A%\nNESTED=%MV_INI_TEST_A%\nTWO=%MV_INI_"
                                "TEST_B%%MV_INI_TEST_B%\n";
    const std::string path = WriteIni(content);
    {
        const UTlIniFile ini(path.c_str(), nullptr);
        EXPECT_EQ(ini.GetValue("FW="), "%MorvaneDxDir%/fw");
    }
    driverFolder.Set("/opt/x");
    first.Set("%MV_INI_TEST_B%");
    second.Set("b");
    const UTlIniFile ini(path.c_str(), nullptr);
    EXPECT_EQ(ini.GetValue("FW="), "/opt/x/fw");
    EXPECT_EQ(ini.GetValue("PERCENT="), "100%");
    EXPECT_EQ(ini.GetValue("UNSET="), "%MV_INI_TEST_UNSET%/x");
    EXPECT_EQ(ini.GetValue("PAIR="), "%MV_INI_TEST_UNSET%MV_INI_TEST_A%");
    EXPECT_EQ(ini.GetValue("NESTED="), "%MV_INI_TEST_B%");
    EXPECT_EQ(ini.GetValue("TWO="), "bb");
}

TEST_F(UTlIniFileTest, LongValuesParseAsHexadecimalOrDecimal)
{
    const UTlIniFile ini(WriteIni("HEX=0x1F\nUPPER=0X1F\nDEC= -12abc\nTEXT=abc\nEMPTY=\nBLANK=   "
                                  "\nBIG=0xFFFFFFFF\nHUGE=99999999999\n")
                             .c_str(),
                         nullptr);
    const struct
    {
        const char* key;
        bool found;
        int32_t value;
    } cases[] = {{"HEX=", true, 31},     {"UPPER=", true, 0},  {"DEC=", true, -12},
                 {"TEXT=", true, 0},     {"EMPTY=", false, 7}, {"BLANK=", false, 7},
                 {"MISSING=", false, 7}, {"BIG=", true, -1},   {"HUGE=", true, INT32_MAX}};
    for (const auto& testCase : cases) {
        int32_t value = 7;
        EXPECT_EQ(ini.GetValueAsLong(testCase.key, value), testCase.found) << testCase.key;
        EXPECT_EQ(value, testCase.value) << testCase.key;
    }
}

TEST_F(UTlIniFileTest, DoubleValuesParseAtDoublePrecision)
{
    const UTlIniFile ini(WriteIni("TENTH=0.1\nSETTLE=1.5e-6us\nTEXT=x\nEMPTY=\n").c_str(), nullptr);
    double value = -1.0;
    EXPECT_TRUE(ini.GetValueAsDouble("TENTH=", value));
    EXPECT_EQ(value, 0.1);
    EXPECT_TRUE(ini.GetValueAsDouble("SETTLE=", value));
    EXPECT_EQ(value, 1.5e-6);
    EXPECT_TRUE(ini.GetValueAsDouble("TEXT=", value));
    EXPECT_EQ(value, 0.0);
    value = -1.0;
    EXPECT_FALSE(ini.GetValueAsDouble("EMPTY=", value));
    EXPECT_EQ(value, -1.0);
}

// The simulated trigger rate and the other real settings read the same in a
// program that set a locale with a decimal comma.
TEST_F(UTlIniFileTest, DoubleValuesReadAlikeInACommaLocale)
{
    const CommaLocale comma;
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    const UTlIniFile ini(WriteIni("TRCMAINBOARDSIM_TRIGGER_RATE=0.5\nCOMMA=1,5\n").c_str(), nullptr);
    double value = -1.0;
    EXPECT_TRUE(ini.GetValueAsDouble("TRCMAINBOARDSIM_TRIGGER_RATE=", value));
    EXPECT_EQ(value, 0.5);
    EXPECT_TRUE(ini.GetValueAsDouble("COMMA=", value));
    EXPECT_EQ(value, 1.0);
}

TEST_F(UTlIniFileTest, FileIsFoundInTheWorkingFolderFirstThenInTheVariablesFolder)
{
    const std::filesystem::path working = m_folder / "working";
    std::filesystem::create_directories(working);
    const std::filesystem::path configured = ConfiguredFolder();

    const WorkingFolderHold inWorkingFolder(working);
    ExpectTheConfiguredFile(configured);
    std::ofstream(working / "MvDrv4.ini") << "WHERE=working\n";
    const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
    EXPECT_EQ(ini.GetValue("WHERE="), "working");
    EXPECT_EQ(ini.GetInfo(), "MvDrv4.ini, Sparsed: 'WHERE=working'");
}

// A folder that bears the file's name in the working folder holds no
// settings: it does not hide the file of the variable's folder.
TEST_F(UTlIniFileTest, AFolderOfTheNameInTheWorkingFolderIsPassedOver)
{
    const std::filesystem::path working = m_folder / "working";
    std::filesystem::create_directories(working / "MvDrv4.ini");
    const std::filesystem::path configured = ConfiguredFolder();

    const WorkingFolderHold inWorkingFolder(working);
    ExpectTheConfiguredFile(configured);
}

// Nor do a device or a pipe of the name hold settings: /dev/zero was read
// without end and a pipe held the open until a writer came. Each is passed
// over for the variable's folder, and without the variable none is a file
// found. The alarm ends a run that hangs.
TEST_F(UTlIniFileTest, ADeviceOrAPipeOfTheNameIsPassedOver)
{
    const std::filesystem::path configured = ConfiguredFolder();
    const std::filesystem::path toZero = m_folder / "toZero";
    const std::filesystem::path withPipe = m_folder / "withPipe";
    std::filesystem::create_directories(toZero);
    std::filesystem::create_directories(withPipe);
    std::filesystem::create_symlink("/dev/zero", toZero / "MvDrv4.ini");
    ASSERT_EQ(::mkfifo((withPipe / "MvDrv4.ini").c_str(), 0600), 0);

    ::alarm(120);
    for (const std::filesystem::path& working : {toZero, withPipe}) {
        const WorkingFolderHold inWorkingFolder(working);
        ASSERT_EQ(::setenv(IniTestFolderVariable, configured.c_str(), 1), 0);
        {
            SCOPED_TRACE(working);
            ExpectTheConfiguredFile(configured);
        }
        ASSERT_EQ(::unsetenv(IniTestFolderVariable), 0);
        const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
        EXPECT_EQ(ini.GetInfo(), "Failed to open, MvDrv4.ini") << working;
    }
    ::alarm(0);
}

TEST_F(UTlIniFileTest, MissingFileGivesAnEmptyTableAndSaysWhereItLooked)
{
    const WorkingFolderHold inTemporaryFolder(m_folder);
    {
        const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
        EXPECT_EQ(ini.GetInfo(), "Failed to open, MvDrv4.ini");
        EXPECT_EQ(ini.GetValue("CALPATH="), "");
    }
    ASSERT_EQ(::setenv(IniTestFolderVariable, "", 1), 0);
    {
        const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
        EXPECT_EQ(ini.GetInfo(), "Failed to open, /MvDrv4.ini");
    }
    ASSERT_EQ(::setenv(IniTestFolderVariable, "/nonexistent-folder-of-the-ini-test", 1), 0);
    const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
    EXPECT_EQ(ini.GetInfo(), "Failed to open, /nonexistent-folder-of-the-ini-test/MvDrv4.ini");
}

TEST_F(UTlIniFileTest, InfoListsTheSettingsInKeyOrder)
{
    const std::string path = WriteIni("FPGAPATH=/fpga\nCALPATH=/cal\n");
    const UTlIniFile ini(path.c_str(), nullptr);
    EXPECT_EQ(ini.GetInfo(), path + ", Sparsed: 'CALPATH=/cal', 'FPGAPATH=/fpga'");
    const UTlIniFile empty(WriteIni("no settings here\n", "empty.ini").c_str(), nullptr);
    EXPECT_EQ(empty.GetInfo(), (m_folder / "empty.ini").string());
}

// The settings that move the safety-lock key are a site's secret: the info,
// which every calibration log quotes, hides their values while the driver
// still reads them.
TEST_F(UTlIniFileTest, InfoHidesTheSafetyLockKey)
{
    const std::string path = WriteIni("calpath=/cal\nSafetyLockHandle=0x1234ABCD\nSAFETYLOCKITEM=9077\n");
    const UTlIniFile ini(path.c_str(), nullptr);
    EXPECT_EQ(ini.GetValue(MV_SAFETY_LOCK_HANDLE_SETTING), "0x1234ABCD");
    EXPECT_EQ(ini.GetValue(MV_SAFETY_LOCK_ITEM_SETTING), "9077");
    const std::string info = ini.GetInfo();
    EXPECT_EQ(info,
              path + ", Sparsed: 'CALPATH=/cal', 'SAFETYLOCKHANDLE=********', 'SAFETYLOCKITEM=********'");
    EXPECT_EQ(info.find("1234ABCD"), std::string::npos) << info;
    EXPECT_EQ(info.find("9077"), std::string::npos) << info;
}

// A folder deeper than a Windows path is still a folder of this system: its
// ini file is read, and never the one of a folder whose name only begins
// like its path; a long value in a reference is inserted whole.
TEST_F(UTlIniFileTest, ALongFolderIsTakenWhole)
{
    const std::filesystem::path configured =
        m_folder / std::string(120, 'a') / std::string(120, 'b') / std::string(120, 'c');
    const std::string whole = configured.string();
    ASSERT_GT(whole.size(), 300u);
    std::filesystem::create_directories(configured);
    std::ofstream(configured / "MvDrv4.ini") << "WHERE=configured\nFW=%" << IniTestFolderVariable << "%/fw\n";
    // Where a path cut after 255 or 259 characters would lead.
    for (const size_t kept : {255u, 259u}) {
        const std::filesystem::path cut = whole.substr(0, kept);
        std::filesystem::create_directories(cut);
        std::ofstream(cut / "MvDrv4.ini") << "WHERE=cut\n";
        std::ofstream(cut.string() + "/fw");
    }
    ASSERT_EQ(::setenv(IniTestFolderVariable, whole.c_str(), 1), 0);

    const WorkingFolderHold inTemporaryFolder(m_folder);
    const UTlIniFile ini("MvDrv4.ini", IniTestFolderVariable);
    EXPECT_EQ(ini.GetValue("WHERE="), "configured");
    EXPECT_EQ(ini.GetInfo().substr(0, whole.size() + 11), whole + "/MvDrv4.ini");
    const UTlIniFile named((configured / "MvDrv4.ini").c_str(), nullptr);
    EXPECT_EQ(named.GetValue("FW="), whole + "/fw");
}
