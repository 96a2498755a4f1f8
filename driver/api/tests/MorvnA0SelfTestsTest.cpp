#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "CommaLocale.h"
#include "MissingTool.h"
#include "MvDrvA0SelfTests.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MorvnLibraryFixture.h"
#include "MvStatusCodes.h"

namespace morvn_a0_self_tests_test {

using Lines = MorvnReportLines;

// Whether the runs of whole models are asked for: each model calibrates in
// every acquisition mode, tens of seconds under the sanitizers.
bool ModelRunsWanted(const char* variable)
{
    const char* const value = std::getenv(variable);
    return value != nullptr && std::string(value) == "1";
}

class MorvnA0SelfTestsTest : public MorvnLibraryFixture
{
protected:
    void SetUp() override
    {
        MorvnLibraryFixture::SetUp();
        Lines::lines.clear();
    }
};

TEST_F(MorvnA0SelfTestsTest, ArgumentErrorsAreReturnedBeforeAnyReport)
{
    struct Case
    {
        ViInt32 type;
        const char* model;
        const char* option;
        ViStatus expected;
    };
    const Case cases[] = {
        {3, "KX823", "", VI_ERROR_PARAMETER1},      {-1, "KX823", "", VI_ERROR_PARAMETER1},
        {0, nullptr, "", VI_ERROR_PARAMETER2},      {1, nullptr, "M32M", VI_ERROR_PARAMETER2},
        {1, "KX823", nullptr, VI_ERROR_PARAMETER3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MorvnA0_testSimInstr_LogCb(c.type, c.model, c.option, &Lines::Keep), c.expected) << c.type;
    }
    EXPECT_EQ(MorvnA0_testSimInstr(3, "KX823", ""), VI_ERROR_PARAMETER1);
    EXPECT_TRUE(Lines::lines.empty());
}

// The test answers the refusal of the instrument's data, not a failed run.
TEST_F(MorvnA0SelfTestsTest, AnInstrumentThatIsNotOpenIsRefusedBeforeAnyReport)
{
    ViChar name[32] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    const ViStatus refused = Morvn_getInstrumentData(12345, name, &serial, &bus, &slot);
    ASSERT_LT(refused, VI_SUCCESS);
    EXPECT_EQ(MorvnA0_testRealInstr_LogCb(12345, &Lines::Keep), refused);
    EXPECT_TRUE(Lines::lines.empty());
}

TEST_F(MorvnA0SelfTestsTest, OneModelWithOneOptionIsSimulatedSuccessfully)
{
    if (!ModelRunsWanted("MV_SELFTEST_MODELS")) {
        GTEST_SKIP() << "runs under a label of its own";
    }
    char names[4096] = {};
    ASSERT_EQ(Morvn_getModelOptions("KX823", names, sizeof names), VI_SUCCESS);
    const std::string options(names);
    const std::string option = options.substr(0, options.find(','));
    EXPECT_EQ(MorvnA0_testSimInstr_LogCb(1, "KX823", option.c_str(), &Lines::Keep), VI_SUCCESS)
        << Lines::Failures();
    ASSERT_GE(Lines::lines.size(), 4u);
    EXPECT_EQ(Lines::lines.front(), "// Test instrument KX823\n");
    EXPECT_EQ(Lines::Count("Testing KX823 " + option + "\n"), 1u);
    EXPECT_EQ(Lines::Count("PASS: KX823 " + option + " simulated successfully\n"), 1u);
    EXPECT_EQ(Lines::lines.back().compare(0, 5, "Time:"), 0);
    EXPECT_NE(Lines::lines.back().find(" [sec]"), std::string::npos);
    EXPECT_EQ(Lines::Failures(), "");
}

// An instrument the caller opened is tested as a real one: described by
// model and serial, and left open.
TEST_F(MorvnA0SelfTestsTest, OneModelWithOneOptionOpenedByTheCallerIsTestedLikeARealOne)
{
    if (!ModelRunsWanted("MV_SELFTEST_MODELS")) {
        GTEST_SKIP() << "runs under a label of its own";
    }
    const ViSession handle = OpenSimulated("PCI::KX823");
    char name[32] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    ASSERT_EQ(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS);
    const std::string description = std::string(name) + " SN" + std::to_string(serial);
    EXPECT_EQ(MorvnA0_testRealInstr_LogCb(handle, &Lines::Keep), VI_SUCCESS) << Lines::Failures();
    EXPECT_EQ(Lines::lines.front(), "Testing " + description + "\n");
    EXPECT_EQ(Lines::lines.back(), "PASS: " + description + " tested successfully\n");
    EXPECT_EQ(Lines::Failures(), "");
    EXPECT_EQ(Morvn_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS);
}

TEST_F(MorvnA0SelfTestsTest, OneModelIsTestedWithoutOptionsWithAllAndWithEachButFpga1M)
{
    if (!ModelRunsWanted("MV_SELFTEST_MODELS")) {
        GTEST_SKIP() << "runs under a label of its own";
    }
    char names[4096] = {};
    ASSERT_EQ(Morvn_getModelOptions("KX823", names, sizeof names), VI_SUCCESS);
    const std::string options(names);
    EXPECT_EQ(MorvnA0_testSimInstr_LogCb(0, "KX823", nullptr, &Lines::Keep), VI_SUCCESS) << Lines::Failures();
    EXPECT_EQ(Lines::Count("Testing KX823 \n"), 1u);
    EXPECT_EQ(Lines::Count("Testing KX823 " + options + "\n"), 1u);
    EXPECT_EQ(Lines::Count("PASS: KX823 simulated successfully\n"), 1u);
    size_t alone = 0;
    size_t start = 0;
    for (size_t comma = options.find(','); start <= options.size(); comma = options.find(',', start)) {
        const std::string option = options.substr(start, comma == std::string::npos ? comma : comma - start);
        alone += option == "FPGA1M" ? 0 : 1;
        EXPECT_EQ(Lines::Count("Testing KX823 " + option + "\n"), option == "FPGA1M" ? 0u : 1u) << option;
        start = comma == std::string::npos ? options.size() + 1 : comma + 1;
    }
    EXPECT_EQ(Lines::Count("Testing "), 2 + (alone > 1 ? alone : 0));
}

// The averaging module, each of its test types: its full calibration covers
// every bandwidth limit a channel offers, the none of a reset channel too,
// so that the acquisition of mode 0 after it is calibrated.
TEST_F(MorvnA0SelfTestsTest, OneModelIsTestedOnTheAveragingModule)
{
    if (!ModelRunsWanted("MV_SELFTEST_MODELS")) {
        GTEST_SKIP() << "runs under a label of its own";
    }
    for (const ViInt32 type : {0, 1}) {
        Lines::lines.clear();
        EXPECT_EQ(MorvnA0_testSimInstr_LogCb(type, "R3659E663", "Avg", &Lines::Keep), VI_SUCCESS)
            << type << Lines::Failures();
        EXPECT_EQ(Lines::Failures(), "") << type;
        EXPECT_EQ(Lines::Count(type == 0 ? "PASS: R3659E663 simulated successfully\n"
                                         : "PASS: R3659E663 Avg simulated successfully\n"),
                  1u)
            << type;
    }
}

TEST_F(MorvnA0SelfTestsTest, TheReadDataTestPasses)
{
    EXPECT_EQ(MorvnA0_testReadData_LogCb(&Lines::Keep), VI_SUCCESS) << Lines::Failures();
    EXPECT_EQ(Lines::Count("PASS: readData(instrId, 1, &readParam, dataP, &dataDesc, &segList) Status -> "
                           "'MORVANE_ERROR_DATATYPE'\n"),
              1u);
    EXPECT_EQ(Lines::Count("PASS: dataDesc.indexFirstPoint == -1\n"), 2u);
    EXPECT_EQ(Lines::Count("PASS: 'actualSegmentSize' is equal to 'tbSegmentPad + nbrSamples'\n"), 1u);
    EXPECT_EQ(Lines::Count("Test '"), 6u);
    EXPECT_EQ(Lines::Failures(), "");
}

// A host that makes the read-data test's module give segment images that do
// not match the pad it reported: two converters a channel from the open on
// (a longer pad, which the test reads), one for the first read of 8-bit
// images (shorter segments) and two again once that read returned, so that
// every status the test checks stays the one it expects.
struct PadChangingHost
{
    static inline int step = 0;
    static inline ViSession module = 0;

    // Simulated modules' handles count up from 0x70000000.
    static ViSession OpenKX858()
    {
        for (ViSession handle = 0x70000000; handle < 0x70000100; ++handle) {
            char name[32] = {};
            ViInt32 serial = 0;
            ViInt32 bus = 0;
            ViInt32 slot = 0;
            if (Morvn_getInstrumentData(handle, name, &serial, &bus, &slot) == VI_SUCCESS &&
                std::string(name) == "KX858") {
                return handle;
            }
        }
        return 0;
    }
    static void Combine(ViInt32 converters, bool acquire)
    {
        EXPECT_GE(MorvnD1_configChannelCombination(module, converters, 1), VI_SUCCESS) << converters;
        if (acquire) {
            EXPECT_EQ(MorvnD1_acquire(module), VI_SUCCESS);
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(module, 10000), VI_SUCCESS);
        }
    }
    static int Keep(const char* text)
    {
        const std::string line(text);
        if (step == 0 && line.rfind("PASS: InitWithOptions('PCI::KX858'", 0) == 0) {
            module = OpenKX858();
            Combine(2, false);
            ++step;
        } else if (step == 1 && line == "Test 'ReadSeqImg 8 Bits'\n") {
            Combine(1, true);
            ++step;
        } else if (step == 2) {
            Combine(2, true);
            ++step;
        }
        return Lines::Keep(text);
    }
};

// The checks of what a read of segment images returned count as every other
// check does: a module that fails one fails the test.
TEST_F(MorvnA0SelfTestsTest, AFailedCheckOfTheSegmentImagesFailsTheReadDataTest)
{
    PadChangingHost::step = 0;
    EXPECT_EQ(MorvnA0_testReadData_LogCb(&PadChangingHost::Keep), MORVANE_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(PadChangingHost::step, 3);
    EXPECT_EQ(Lines::Failures(), "FAIL: 'actualSegmentSize' is different than 'tbSegmentPad + nbrSamples'\n");
}

TEST_F(MorvnA0SelfTestsTest, TheErrorMessageTestPasses)
{
    EXPECT_EQ(MorvnA0_testErrorMessage_LogCb(&Lines::Keep), VI_SUCCESS) << Lines::Failures();
    EXPECT_EQ(Lines::Count("PASS: String is 'NULL' terminated\n"), 2u);
    EXPECT_EQ(Lines::Count("PASS: String is 'ERROR: Acquisition timeout'\n"), 1u);
    EXPECT_EQ(Lines::Count("PASS: String length is 26\n"), 1u);
    EXPECT_EQ(
        Lines::Count("PASS: String is 'ERROR: File was not found 'CheckIfWeDetectThat\\ThisPathIsInvalid' "
                     "(No such file or directory)'\n"),
        1u);
    EXPECT_EQ(Lines::Failures(), "");
}

// The message the test compares names the system's text of a missing file,
// which a program whose locale translates the C library's messages must not
// turn into a failure.
TEST_F(MorvnA0SelfTestsTest, TheErrorMessageTestPassesInATranslatingLocale)
{
    const CommaLocale comma(
        CommaLocale::Messages{{"No such file or directory", "Datei oder Verzeichnis nicht gefunden"}});
    if (!comma.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the locale sources are missing";
    }
    EXPECT_EQ(MorvnA0_testErrorMessage_LogCb(&Lines::Keep), VI_SUCCESS) << Lines::Failures();
    EXPECT_EQ(Lines::Failures(), "");
}

// With no module found, the timing tests report it and time nothing.
TEST_F(MorvnA0SelfTestsTest, WithoutAModuleTheTimingTestsFailAndTimeNothing)
{
    for (const auto test : {&MorvnA0_testWait1us_LogCb, &MorvnA0_testBenchmark_LogCb}) {
        Lines::lines.clear();
        EXPECT_EQ(test(&Lines::Keep), MORVANE_ERROR_UNKNOWN_ERROR);
        EXPECT_EQ(Lines::Count("FAIL: Found 0 Instrument(s) (Note: This test need at least one physical "
                               "instrument)\n"),
                  1u);
        EXPECT_EQ(Lines::Count("Kernel Transition"), 0u);
        for (const std::string& line : Lines::lines) {
            EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        }
    }
}

// Every model the test covers, while another user of the library holds an
// instrument open: the test closes only what it opened, so that instrument
// stays open.
TEST_F(MorvnA0SelfTestsTest, AllModelsAreSimulatedAndOtherInstrumentsStayOpen)
{
    if (!ModelRunsWanted("MV_SELFTEST_MODELS")) {
        GTEST_SKIP() << "runs under a label of its own";
    }
    const ViSession other = OpenSimulated("PCI::KX858");
    MorvnA0_testSimInstr_LogCb(2, nullptr, nullptr, &Lines::Keep);
    EXPECT_EQ(Lines::lines.front(),
              "// Tests All simulated instruments (each one must be able to be simulated)\n");
    ViInt32 simulated = 0;
    EXPECT_EQ(Morvn_getInstrumentInfo(other, "ISSIMULATED", &simulated), VI_SUCCESS);
    EXPECT_EQ(simulated, 1);
    // Each failure line names its model first. The plain averagers of the
    // HQ366 and HQ866 move whole 32-bit sums only, so their reads of 16-bit
    // halves (read modes 5 and 6), which the range tables of mode 2 list,
    // are refused as a read mode they cannot give: those rows may fail,
    // nothing else.
    const std::set<std::string> averagerRows{"HQ366", "HQ866"};
    for (const std::string& line : Lines::lines) {
        if (line.compare(0, 6, "FAIL: ") == 0) {
            const std::string model = line.substr(6, line.find(' ', 6) - 6);
            const bool halves = line.find(" Acq Mode:2 Read Mode:5 ") != std::string::npos ||
                                line.find(" Acq Mode:2 Read Mode:6 ") != std::string::npos;
            const bool averagerRow = averagerRows.count(model) == 1 && halves &&
                                     line.find("Status: 'MORVANE_ERROR_READMODE'") != std::string::npos;
            EXPECT_TRUE(averagerRow) << line;
        }
    }
}

} // namespace morvn_a0_self_tests_test
