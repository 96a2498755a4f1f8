// Bad arguments of the third-generation generator's C functions: the status
// of each and nothing written through an output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MvG4Fixture.h"

namespace mv_g4_arguments_test {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct Case
{
    const char* what;
    std::function<ViStatus(ViSession)> call;
    ViStatus expected;
};

class MvG4ArgumentsTest : public MvG4Fixture
{
protected:
    void Run(ViSession vi, const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            EXPECT_EQ(c.call(vi), c.expected) << c.what << " 0x" << std::hex << c.call(vi);
        }
    }
};

// Functions on a session that is no generator, a closed one and a suspended
// one.
TEST_F(MvG4ArgumentsTest, SessionsThatAreNoGenerator)
{
    const std::vector<Case> calls = {
        {"InitiateGeneration", [](ViSession h) { return MvG4_InitiateGeneration(h); }, 0},
        {"calibrateEx", [](ViSession h) { return MvG4_calibrateEx(h, 0, 0, 0); }, 0},
        {"configMode", [](ViSession h) { return MorvnG4_configMode(h, 0, 0, 0); }, 0},
        {"Disable", [](ViSession h) { return MvG4_Disable(h); }, 0},
        {"GetAttributeViInt32",
         [](ViSession h) {
             ViInt32 value = 0;
             return MvG4_GetAttributeViInt32(h, "", MVG4_ATTR_GEN_CHANNEL_COUNT, &value);
         },
         0},
    };
    ViSession digitizer = 0;
    const ViStatus open = Morvn_InitWithOptions("PCI::KX858", 0, 0, "simulate=1,Cal=0,NoSleep=1", &digitizer);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS);
    const ViSession closed = Open("ZNT8966");
    ASSERT_EQ(MvG4_close(closed), VI_SUCCESS);
    const ViSession suspended = Open("ZNT8966");
    ASSERT_EQ(Morvn_suspendControl(suspended), VI_SUCCESS);
    for (const Case& c : calls) {
        EXPECT_EQ(c.call(digitizer), VI_ERROR_PARAMETER1) << c.what;
        EXPECT_EQ(c.call(closed), VI_ERROR_PARAMETER1) << c.what;
        EXPECT_EQ(c.call(suspended), MORVANE_ERROR_INVALID_HANDLE) << c.what;
    }
    // Checked before the session is.
    EXPECT_EQ(MvG4_SetAttributeViReal64(0x7777, "", MVG4_ATTR_FUNC_AMPLITUDE, NaN), VI_ERROR_PARAMETER4);
    EXPECT_EQ(Morvn_resumeControl(suspended), VI_SUCCESS);
}

TEST_F(MvG4ArgumentsTest, NotANumber)
{
    Run(Open("ZNT8966"),
        {
            {"impedance", [](ViSession h) { return MvG4_ConfigureOutputImpedance(h, "OUTPUT 1", NaN); },
             VI_ERROR_PARAMETER3},
            {"amplitude",
             [](ViSession h) { return MvG4_ConfigureStandardWaveform(h, "OUTPUT 1", 1, NaN, 0, 1e6, 0); },
             VI_ERROR_PARAMETER4},
            {"DC offset",
             [](ViSession h) { return MvG4_ConfigureStandardWaveform(h, "OUTPUT 1", 1, 0.4, NaN, 1e6, 0); },
             VI_ERROR_PARAMETER5},
            {"frequency",
             [](ViSession h) { return MvG4_ConfigureStandardWaveform(h, "OUTPUT 1", 1, 0.4, 0, NaN, 0); },
             VI_ERROR_PARAMETER6},
            {"start phase",
             [](ViSession h) { return MvG4_ConfigureStandardWaveform(h, "OUTPUT 1", 1, 0.4, 0, 1e6, NaN); },
             VI_ERROR_PARAMETER7},
            {"gain", [](ViSession h) { return MvG4_ConfigureArbWaveform(h, "OUTPUT 1", 1, NaN, 0); },
             VI_ERROR_PARAMETER4},
            {"offset", [](ViSession h) { return MvG4_ConfigureArbWaveform(h, "OUTPUT 1", 1, 1, NaN); },
             VI_ERROR_PARAMETER5},
            {"channel before gain",
             [](ViSession h) { return MvG4_ConfigureArbWaveform(h, "OUTPUT 3", 1, NaN, 0); },
             VI_ERROR_PARAMETER2},
            {"trigger rate", [](ViSession h) { return MvG4_ConfigureInternalTriggerRate(h, NaN); },
             VI_ERROR_PARAMETER2},
            {"sample rate", [](ViSession h) { return MvG4_ConfigureSampleRate(h, NaN); },
             VI_ERROR_PARAMETER2},
            {"finite sample rate", [](ViSession h) { return MvG4_ConfigureSampleRate(h, 1e9); },
             MORVANE_ERROR_NOT_SUPPORTED},
            {"arb frequency", [](ViSession h) { return MvG4_ConfigureArbFrequency(h, "OUTPUT 1", NaN); },
             VI_ERROR_PARAMETER3},
            {"AM depth", [](ViSession h) { return MvG4_ConfigureAMInternal(h, NaN, 1, 1.0); },
             VI_ERROR_PARAMETER2},
            {"AM frequency", [](ViSession h) { return MvG4_ConfigureAMInternal(h, 1.0, 1, NaN); },
             VI_ERROR_PARAMETER4},
            {"FM deviation", [](ViSession h) { return MvG4_ConfigureFMInternal(h, NaN, 1, 1.0); },
             VI_ERROR_PARAMETER2},
            {"sequence offset",
             [](ViSession h) { return MvG4_ConfigureArbSequence(h, "OUTPUT 1", 1, 1.0, NaN); },
             VI_ERROR_PARAMETER5},
            {"hold value 1", [](ViSession h) { return MorvnG4_configTrigClass(h, 0, 0, 0, 0, NaN, 0); },
             VI_ERROR_PARAMETER6},
            {"hold value 2", [](ViSession h) { return MorvnG4_configTrigClass(h, 0, 0, 0, 0, 0, NaN); },
             VI_ERROR_PARAMETER7},
            {"sample",
             [](ViSession h) {
                 std::vector<ViReal64> data(24, 0.5);
                 data[7] = NaN;
                 ViInt32 handle = 0;
                 const ViStatus status = MvG4_CreateArbWaveform(h, 24, data.data(), &handle);
                 return handle == 0 ? status : VI_SUCCESS;
             },
             VI_ERROR_PARAMETER3},
        });
}

// Sizes out of the range and missing arrays are refused before anything is
// written, the handle included.
TEST_F(MvG4ArgumentsTest, WaveformSizesAndData)
{
    const ViSession vi = Open("ZNT8966");
    std::vector<ViReal64> data(130945, 0.25);
    struct Size
    {
        ViInt32 size;
        ViStatus expected;
    };
    for (const Size& row : {Size{23, VI_ERROR_PARAMETER2}, Size{130945, VI_ERROR_PARAMETER2},
                            Size{-1, VI_ERROR_PARAMETER2}, Size{24, VI_SUCCESS}, Size{130944, VI_SUCCESS}}) {
        ViInt32 handle = 0;
        EXPECT_EQ(MvG4_CreateArbWaveform(vi, row.size, data.data(), &handle), row.expected) << row.size;
        EXPECT_EQ(handle, row.expected == VI_SUCCESS ? 1 : 0) << row.size;
    }
    ViInt32 handle = 0;
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, nullptr, &handle), VI_ERROR_PARAMETER3);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, data.data(), nullptr), VI_SUCCESS);
    // Null outputs are skipped.
    EXPECT_EQ(MvG4_QueryArbWfmCapabilities(vi, nullptr, nullptr, nullptr, nullptr), VI_SUCCESS);
    ViInt32 limits[4] = {};
    EXPECT_EQ(MvG4_QueryArbWfmCapabilities(vi, &limits[0], &limits[1], &limits[2], &limits[3]), VI_SUCCESS);
    EXPECT_EQ(limits[0], 1);
    EXPECT_EQ(limits[1], 8);
    EXPECT_EQ(limits[2], 24);
    EXPECT_EQ(limits[3], 130944);
}

TEST_F(MvG4ArgumentsTest, NullOutputs)
{
    Run(Open("ZNT8966"),
        {
            {"ViInt32",
             [](ViSession h) {
                 return MvG4_GetAttributeViInt32(h, "", MVG4_ATTR_GEN_CHANNEL_COUNT, nullptr);
             },
             VI_ERROR_PARAMETER4},
            {"ViReal64",
             [](ViSession h) {
                 return MvG4_GetAttributeViReal64(h, "OUTPUT 1", MVG4_ATTR_FUNC_AMPLITUDE, nullptr);
             },
             VI_ERROR_PARAMETER4},
            {"ViBoolean",
             [](ViSession h) {
                 return MvG4_GetAttributeViBoolean(h, "OUTPUT 1", MVG4_ATTR_OUTPUT_ENABLED, nullptr);
             },
             VI_ERROR_PARAMETER4},
            {"ViSession",
             [](ViSession h) {
                 return MvG4_GetAttributeViSession(h, "", MVG4_ATTR_GEN_CHANNEL_COUNT, nullptr);
             },
             VI_ERROR_PARAMETER4},
            {"ViString",
             [](ViSession h) { return MvG4_GetAttributeViString(h, "", MVG4_ATTR_OUTPUT_MODE, 8, nullptr); },
             VI_ERROR_PARAMETER5},
            {"ViString without a buffer",
             [](ViSession h) { return MvG4_GetAttributeViString(h, "", MVG4_ATTR_OUTPUT_MODE, 0, nullptr); },
             VI_SUCCESS_MAX_CNT},
            {"library ViInt32",
             [](ViSession) { return MvG4_GetAttributeViInt32(0, "", MVG4_ATTR_CACHE, nullptr); },
             VI_ERROR_PARAMETER4},
            {"channel name", [](ViSession h) { return MvG4_GetChannelName(h, 1, 9, nullptr); },
             VI_ERROR_PARAMETER4},
            {"mode", [](ViSession h) { return MorvnG4_getMode(h, nullptr, nullptr, nullptr); },
             VI_ERROR_PARAMETER2},
            {"modifier",
             [](ViSession h) {
                 ViInt32 mode = -1;
                 const ViStatus status = MorvnG4_getMode(h, &mode, nullptr, nullptr);
                 return mode == -1 ? status : VI_SUCCESS;
             },
             VI_ERROR_PARAMETER3},
            {"trigger class, fourth",
             [](ViSession h) {
                 ViInt32 l[3] = {-1, -1, -1};
                 ViReal64 d[2] = {-1, -1};
                 const ViStatus status = MorvnG4_getTrigClass(h, &l[0], &l[1], nullptr, &l[2], &d[0], &d[1]);
                 return l[0] == -1 && l[1] == -1 ? status : VI_SUCCESS;
             },
             VI_ERROR_PARAMETER4},
        });
}

// The channel-name parser: the prefix ignores case, the look-up does not;
// the attribute functions go on with channel -1 after a badly formed name,
// and a channel setting writes channel -1 whatever the parser said, its
// largest code untranslated.
TEST_F(MvG4ArgumentsTest, ChannelNames)
{
    const ViSession vi = Open("ZNT8966");
    struct Name
    {
        const char* name;
        ViStatus attribute;
        ViStatus enable;
    };
    for (const Name& row : {
             Name{"OUTPUT 2", VI_SUCCESS, VI_SUCCESS},
             Name{"output 2", MVG4_ERROR_INVALID_RANGE_IN_SELECTOR, MORVANE_ERROR_ATTR_NOT_FOUND},
             Name{"OUTPUT2", MVG4_ERROR_INVALID_RANGE_IN_SELECTOR, MORVANE_ERROR_ATTR_NOT_FOUND},
             Name{"OUT", MVG4_ERROR_UNKNOWN_NAME_IN_SELECTOR, MORVANE_ERROR_ATTR_NOT_FOUND},
             Name{"INPUT 1", MVG4_ERROR_UNKNOWN_NAME_IN_SELECTOR, MORVANE_ERROR_ATTR_NOT_FOUND},
             Name{"OUTPUT 2x", MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED, MORVANE_ERROR_ATTR_NOT_FOUND},
             // A number too large for any channel is read whole all the same.
             Name{"OUTPUT 99999999999999999999", MVG4_ERROR_INVALID_RANGE_IN_SELECTOR,
                  MORVANE_ERROR_ATTR_NOT_FOUND},
             Name{"OUTPUT -99999999999999999999", MVG4_ERROR_INVALID_RANGE_IN_SELECTOR,
                  MORVANE_ERROR_ATTR_NOT_FOUND},
             Name{"", MVG4_ERROR_ATTRIBUTE_NOT_SUPPORTED, MORVANE_ERROR_ATTR_NOT_FOUND},
         }) {
        ViReal64 amplitude = -1.0;
        EXPECT_EQ(MvG4_GetAttributeViReal64(vi, row.name, MVG4_ATTR_FUNC_AMPLITUDE, &amplitude),
                  row.attribute)
            << row.name;
        EXPECT_EQ(MvG4_ConfigureOutputEnabled(vi, row.name, VI_TRUE), row.enable) << row.name;
    }
    EXPECT_EQ(MvG4_ConfigureStandardWaveform(vi, "OUTPUT 3", 1, 0.4, 0, 1e6, 0), VI_ERROR_PARAMETER2);
    EXPECT_EQ(MvG4_ConfigureStandardWaveform(vi, nullptr, 1, 0.4, 0, 1e6, 0), VI_ERROR_PARAMETER2);
}

// A text longer than the buffer is cut to it and reported as a success with
// information, from the library's list and from an instrument's.
TEST_F(MvG4ArgumentsTest, TextsCutToTheBuffer)
{
    const ViSession vi = Open("ZNT8966");
    char whole[64] = {};
    ASSERT_EQ(MvG4_GetAttributeViString(vi, "", MVG4_ATTR_OUTPUT_MODE, sizeof whole, whole), VI_SUCCESS);
    ASSERT_GT(std::strlen(whole), 3u);
    for (const ViSession session : {ViSession{0}, vi}) {
        const ViAttr id = session == 0 ? MVG4_ATTR_CLASS_DRIVER_PREFIX : MVG4_ATTR_OUTPUT_MODE;
        char cut[4] = "xxx";
        EXPECT_EQ(MvG4_GetAttributeViString(session, "", id, 3, cut), VI_SUCCESS_MAX_CNT);
        const std::string expected = session == 0 ? "Mv" : std::string(whole, 2);
        EXPECT_EQ(std::string(cut), expected);
    }
}

} // namespace mv_g4_arguments_test
