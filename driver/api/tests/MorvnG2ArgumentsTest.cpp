#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MorvnG2Fixture.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct G2Case
{
    const char* what;
    std::function<ViStatus(ViSession)> call;
    ViStatus expected;
};

// Every instrument function once with arguments that pass its checks, for
// the handle tests.
std::vector<G2Case> EveryFunction()
{
    static ViInt32 l[6];
    static ViReal64 d[6];
    static ViBoolean b;
    static ViChar text[256];
    static ViChar wave[16];
    return {
        // The trigger position 0 moves beyond the waveform.
        {"configHorizontal", [](ViSession h) { return MorvnG2_configHorizontal(h, 1e-9, 0.0, 0.0); },
         MORVANE_WARN_SETUP_ADAPTED},
        {"getHorizontal", [](ViSession h) { return MorvnG2_getHorizontal(h, &d[0], &d[1], &d[2]); }, 0},
        {"configExtClock", [](ViSession h) { return MorvnG2_configExtClock(h, 0, 0.0, 1, 0.0, 0.0); }, 0},
        {"getExtClock", [](ViSession h) { return MorvnG2_getExtClock(h, &l[0], &d[0], &l[1], &d[1], &d[2]); },
         0},
        {"configMode", [](ViSession h) { return MorvnG2_configMode(h, 1, 1, 0); }, 0},
        {"getMode", [](ViSession h) { return MorvnG2_getMode(h, &l[0], &l[1], &l[2]); }, 0},
        {"configMemory", [](ViSession h) { return MorvnG2_configMemory(h, 1024, 1); }, 0},
        {"getMemory", [](ViSession h) { return MorvnG2_getMemory(h, &l[0], &l[1]); }, 0},
        {"configVertical", [](ViSession h) { return MorvnG2_configVertical(h, 1, 1.0, 0.0, 3, 0); }, 0},
        {"getVertical", [](ViSession h) { return MorvnG2_getVertical(h, 1, &d[0], &d[1], &l[0], &l[1]); }, 0},
        {"configTrigClass", [](ViSession h) { return MorvnG2_configTrigClass(h, 0, 1, 0, 0, 0.0, 0.0); }, 0},
        {"getTrigClass",
         [](ViSession h) { return MorvnG2_getTrigClass(h, &l[0], &l[1], &l[2], &l[3], &d[0], &d[1]); }, 0},
        {"getNbrChannels", [](ViSession h) { return MorvnG2_getNbrChannels(h, &l[0]); }, 0},
        {"getInstrumentInfo", [](ViSession h) { return MorvnG2_getInstrumentInfo(h, "NbrTriggers", &l[0]); },
         0},
        {"getInstrumentData",
         [](ViSession h) { return MorvnG2_getInstrumentData(h, text, &l[0], &l[1], &l[2]); }, 0},
        {"genDone", [](ViSession h) { return MorvnG2_genDone(h, &b); }, 0},
        {"writeCharWform", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 0, 16, wave); }, 0},
        {"startGeneration", [](ViSession h) { return MorvnG2_startGeneration(h); }, 0},
        {"stopGeneration", [](ViSession h) { return MorvnG2_stopGeneration(h); }, 0},
        {"waitForEndOfGeneration", [](ViSession h) { return MorvnG2_waitForEndOfGeneration(h, 10); }, 0},
        {"reset", [](ViSession h) { return MorvnG2_reset(h); }, 0},
        {"restoreAfterPowerOff", [](ViSession h) { return MorvnG2_restoreAfterPowerOff(h, 1); }, 0},
        {"configLogicDevice",
         [](ViSession h) { return MorvnG2_configLogicDevice(h, "Block1DevAll", nullptr, 1); }, 0},
        {"logicDeviceIO",
         [](ViSession h) { return MorvnG2_logicDeviceIO(h, "Block1Dev1", 0, 0, nullptr, 0, 0); }, 0},
        {"getHWControl", [](ViSession h) { return MorvnG2_getHWControl(h, &l[0]); }, 0},
        {"getVersion", [](ViSession h) { return MorvnG2_getVersion(h, 3, &l[0]); }, 0},
    };
}

std::vector<G2Case> BadArguments()
{
    static ViInt32 l[6];
    static ViReal64 d[6];
    static ViChar wave[40000];
    return {
        {"horizontal NaN interval", [](ViSession h) { return MorvnG2_configHorizontal(h, NaN, 0.0, 0.0); },
         VI_ERROR_PARAMETER2},
        {"horizontal NaN delay", [](ViSession h) { return MorvnG2_configHorizontal(h, 1e-9, NaN, 0.0); },
         VI_ERROR_PARAMETER3},
        {"horizontal NaN position", [](ViSession h) { return MorvnG2_configHorizontal(h, 1e-9, 0.0, NaN); },
         VI_ERROR_PARAMETER4},
        {"getHorizontal null 3", [](ViSession h) { return MorvnG2_getHorizontal(h, &d[0], nullptr, &d[2]); },
         VI_ERROR_PARAMETER3},
        {"getHorizontal null 4", [](ViSession h) { return MorvnG2_getHorizontal(h, &d[0], &d[1], nullptr); },
         VI_ERROR_PARAMETER4},
        {"extClock NaN threshold", [](ViSession h) { return MorvnG2_configExtClock(h, 0, NaN, 1, 0.0, 0.0); },
         VI_ERROR_PARAMETER3},
        {"extClock any delay", [](ViSession h) { return MorvnG2_configExtClock(h, 0, 0.0, -7, 0.0, 0.0); },
         VI_SUCCESS},
        {"extClock NaN input", [](ViSession h) { return MorvnG2_configExtClock(h, 0, 0.0, 1, NaN, 0.0); },
         VI_ERROR_PARAMETER5},
        {"extClock NaN generation",
         [](ViSession h) { return MorvnG2_configExtClock(h, 0, 0.0, 1, 0.0, NaN); }, VI_ERROR_PARAMETER6},
        {"getExtClock null 6",
         [](ViSession h) { return MorvnG2_getExtClock(h, &l[0], &d[0], &l[1], &d[1], nullptr); },
         VI_ERROR_PARAMETER6},
        {"getMode null 2", [](ViSession h) { return MorvnG2_getMode(h, nullptr, &l[1], &l[2]); },
         VI_ERROR_PARAMETER2},
        {"getMemory null 3", [](ViSession h) { return MorvnG2_getMemory(h, &l[0], nullptr); },
         VI_ERROR_PARAMETER3},
        {"vertical channel 0", [](ViSession h) { return MorvnG2_configVertical(h, 0, NaN, 0.0, 3, 0); },
         VI_ERROR_PARAMETER2},
        {"vertical channel 2", [](ViSession h) { return MorvnG2_configVertical(h, 2, 1.0, 0.0, 3, 0); },
         VI_ERROR_PARAMETER2},
        {"vertical NaN full scale", [](ViSession h) { return MorvnG2_configVertical(h, 1, NaN, 0.0, 3, 0); },
         VI_ERROR_PARAMETER3},
        {"vertical NaN offset", [](ViSession h) { return MorvnG2_configVertical(h, 1, 1.0, NaN, 3, 0); },
         VI_ERROR_PARAMETER4},
        {"getVertical channel 2",
         [](ViSession h) { return MorvnG2_getVertical(h, 2, &d[0], &d[1], &l[0], &l[1]); },
         VI_ERROR_PARAMETER2},
        {"getVertical null 6",
         [](ViSession h) { return MorvnG2_getVertical(h, 1, &d[0], &d[1], &l[0], nullptr); },
         VI_ERROR_PARAMETER6},
        {"trigClass NaN hold 1", [](ViSession h) { return MorvnG2_configTrigClass(h, 0, 1, 0, 0, NaN, 0.0); },
         VI_ERROR_PARAMETER6},
        {"trigClass NaN hold 2", [](ViSession h) { return MorvnG2_configTrigClass(h, 0, 1, 0, 0, 0.0, NaN); },
         VI_ERROR_PARAMETER7},
        {"getTrigClass null 7",
         [](ViSession h) { return MorvnG2_getTrigClass(h, &l[0], &l[1], &l[2], &l[3], &d[0], nullptr); },
         VI_ERROR_PARAMETER7},
        {"getNbrChannels null", [](ViSession h) { return MorvnG2_getNbrChannels(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"info null key", [](ViSession h) { return MorvnG2_getInstrumentInfo(h, nullptr, &l[0]); },
         VI_ERROR_PARAMETER2},
        {"info null result", [](ViSession h) { return MorvnG2_getInstrumentInfo(h, "NbrTriggers", nullptr); },
         VI_ERROR_PARAMETER3},
        {"info unknown key", [](ViSession h) { return MorvnG2_getInstrumentInfo(h, "NoSuchKey", &l[0]); },
         MORVANE_ERROR_PARAM_STRING_INVALID},
        {"data null 5",
         [](ViSession h) {
             static ViChar name[40];
             return MorvnG2_getInstrumentData(h, name, &l[0], &l[1], nullptr);
         },
         VI_ERROR_PARAMETER5},
        {"genDone null", [](ViSession h) { return MorvnG2_genDone(h, nullptr); }, VI_ERROR_PARAMETER2},
        {"write channel 0", [](ViSession h) { return MorvnG2_writeCharWform(h, 0, 0, 16, wave); },
         VI_ERROR_PARAMETER2},
        {"write channel 2", [](ViSession h) { return MorvnG2_writeCharWform(h, 2, 0, 16, wave); },
         VI_ERROR_PARAMETER2},
        {"write segment -1", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, -1, 16, wave); },
         VI_ERROR_PARAMETER3},
        {"write segment S", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 2, 16, wave); },
         VI_ERROR_PARAMETER3},
        {"write count -1", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 0, -1, wave); },
         VI_ERROR_PARAMETER4},
        {"write length + 1", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 0, 1025, wave); },
         VI_ERROR_PARAMETER4},
        {"write the whole segment", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 1, 1024, wave); },
         VI_SUCCESS},
        {"write null", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 0, 16, nullptr); },
         VI_ERROR_PARAMETER5},
        {"write none", [](ViSession h) { return MorvnG2_writeCharWform(h, 1, 0, 0, wave); }, VI_SUCCESS},
        {"logic device null name",
         [](ViSession h) { return MorvnG2_configLogicDevice(h, nullptr, "x.bit", 0); }, VI_ERROR_PARAMETER2},
        {"logic device null file",
         [](ViSession h) { return MorvnG2_configLogicDevice(h, "Block1Dev1", nullptr, 0); },
         VI_ERROR_PARAMETER3},
        {"logic device missing file",
         [](ViSession h) { return MorvnG2_configLogicDevice(h, "Block1Dev1", "NoSuch.bit", 0); },
         MORVANE_ERROR_FILE_NOT_FOUND},
        {"logic IO null name",
         [](ViSession h) { return MorvnG2_logicDeviceIO(h, nullptr, 0, 1, &l[0], 0, 0); },
         VI_ERROR_PARAMETER2},
        {"logic IO null values",
         [](ViSession h) { return MorvnG2_logicDeviceIO(h, "Block1Dev1", 0, 1, nullptr, 0, 0); },
         VI_ERROR_PARAMETER5},
        {"HW control null", [](ViSession h) { return MorvnG2_getHWControl(h, nullptr); },
         VI_ERROR_PARAMETER2},
        {"version item 5", [](ViSession h) { return MorvnG2_getVersion(h, 5, &l[0]); }, VI_ERROR_PARAMETER2},
        {"version null", [](ViSession h) { return MorvnG2_getVersion(h, 1, nullptr); }, VI_ERROR_PARAMETER3},
        {"LED colour 9", [](ViSession h) { return MorvnG2_setLEDColor(h, 9); }, VI_ERROR_PARAMETER2},
        {"error message null", [](ViSession h) { return MorvnG2_errorMessage(h, 0, nullptr); },
         VI_ERROR_PARAMETER3},
    };
}

} // namespace

class MorvnG2Arguments : public MorvnG2Fixture
{
protected:
    void SetUp() override
    {
        MorvnG2Fixture::SetUp();
        m_handle = Open("NF866");
        ASSERT_EQ(MorvnG2_configMemory(m_handle, 1024, 2), VI_SUCCESS);
    }

    ViSession m_handle = 0;
};

TEST_F(MorvnG2Arguments, EachBadArgumentHasItsStatus)
{
    for (const G2Case& test : BadArguments()) {
        EXPECT_EQ(test.call(m_handle), test.expected) << test.what;
    }
}

TEST_F(MorvnG2Arguments, ADigitizerHandleIsRefusedButForTheLED)
{
    ViSession digitizer = 0;
    const ViStatus open = Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,Cal=0,NoSleep=1", &digitizer);
    ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    for (const G2Case& test : EveryFunction()) {
        if (std::string(test.what) != "getVersion") {
            EXPECT_EQ(test.call(digitizer), VI_ERROR_PARAMETER1) << test.what;
        }
        EXPECT_EQ(test.call(m_handle), test.expected) << test.what;
    }
    EXPECT_EQ(MorvnG2_setLEDColor(digitizer, 1), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_setLEDColor(m_handle, 1), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_setLEDColor(0x7777, 1), VI_ERROR_PARAMETER1);
}

TEST_F(MorvnG2Arguments, SuspendedAndClosedHandles)
{
    ASSERT_EQ(Morvn_suspendControl(m_handle), VI_SUCCESS);
    for (const G2Case& test : EveryFunction()) {
        if (std::string(test.what) != "getVersion") {
            EXPECT_EQ(test.call(m_handle), MORVANE_ERROR_INVALID_HANDLE) << test.what;
        }
    }
    EXPECT_EQ(MorvnG2_setLEDColor(m_handle, 1), MORVANE_ERROR_INVALID_HANDLE);
    ASSERT_EQ(Morvn_resumeControl(m_handle), VI_SUCCESS);
    ASSERT_EQ(Morvn_close(m_handle), VI_SUCCESS);
    for (const G2Case& test : EveryFunction()) {
        EXPECT_EQ(test.call(m_handle), VI_ERROR_PARAMETER1) << test.what;
    }
}

TEST_F(MorvnG2Arguments, FunctionsWithoutAnInstrument)
{
    EXPECT_EQ(MorvnG2_init("PCI::NF866", 0, 0, nullptr), VI_ERROR_PARAMETER4);
    EXPECT_EQ(MorvnG2_getNbrPhysicalInstruments(nullptr), VI_ERROR_PARAMETER1);
    EXPECT_EQ(MorvnG2_closeAll(), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_closeAll(), VI_SUCCESS);
    ViChar message[256];
    EXPECT_EQ(MorvnG2_errorMessage(0, MORVANE_ERROR_INVALID_HANDLE, message), VI_SUCCESS);
    EXPECT_STREQ(message, "ERROR: Invalid Handle");
}

TEST_F(MorvnG2Arguments, WriteAfterASimulatedGenerationEnded)
{
    ViChar wave[16] = {};
    ASSERT_EQ(MorvnG2_startGeneration(m_handle), VI_SUCCESS);
    // The simulated generation ends at the first poll: the write goes
    // through.
    EXPECT_EQ(MorvnG2_writeCharWform(m_handle, 1, 0, 16, wave), VI_SUCCESS);
}
