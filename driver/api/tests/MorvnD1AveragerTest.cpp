#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MorvnSb1Fixture.h"
#include "MorvnTestRig.h"
#include "MvDrvD1Averager.h"
#include "MvStatusCodes.h"

// The averager configuration functions on the test family's simulated
// "KX823", a digitizer without averager: the functions' own tests, then the
// instrument's refusal; their lines on an instrument of no digitizer model.
namespace morvn_d1_averager_test {

using Case = MorvnCase;
using Lines = std::vector<std::string>;

class MorvnD1Averager : public testing::Test
{
protected:
    MorvnTestRig m_rig;
    ViInt32 m_long = 0;
    ViReal64 m_real = 0.0;
    int64_t m_objects[4] = {};
};

class MorvnD1AveragerSb1 : public MorvnSb1Fixture
{
protected:
    int64_t m_objects[4] = {};
};

TEST_F(MorvnD1AveragerSb1, BadArgumentsAnswerTheirPosition)
{
    const std::vector<Case> cases = {
        {"configAvgConfig channel 3",
         [&](ViSession h) { return MorvnD1_configAvgConfig(h, 3, "NbrSamples", &m_long); },
         VI_ERROR_PARAMETER2},
        {"configAvgConfig null name",
         [&](ViSession h) { return MorvnD1_configAvgConfig(h, 0, nullptr, &m_long); }, VI_ERROR_PARAMETER3},
        {"configAvgConfigInt32 channel 4",
         [](ViSession h) { return MorvnD1_configAvgConfigInt32(h, 4, "x", 1); }, VI_ERROR_PARAMETER2},
        {"getAvgConfig channel 3", [&](ViSession h) { return MorvnD1_getAvgConfig(h, 3, "x", &m_long); },
         VI_ERROR_PARAMETER2},
        {"getAvgConfig null value", [](ViSession h) { return MorvnD1_getAvgConfig(h, 0, "x", nullptr); },
         VI_ERROR_PARAMETER4},
        {"getAvgConfigReal64 null name",
         [&](ViSession h) { return MorvnD1_getAvgConfigReal64(h, 1, nullptr, &m_real); },
         VI_ERROR_PARAMETER3},
        {"configSetupArray channel 0",
         [&](ViSession h) { return MorvnD1_configSetupArray(h, 0, 0, 1, m_objects); }, VI_ERROR_PARAMETER2},
        {"configSetupArray channel 5",
         [&](ViSession h) { return MorvnD1_configSetupArray(h, 5, 0, 1, m_objects); }, VI_ERROR_PARAMETER2},
        {"configSetupArray type 2",
         [&](ViSession h) { return MorvnD1_configSetupArray(h, 1, 2, 1, m_objects); }, VI_ERROR_PARAMETER3},
        {"configSetupArray null objects",
         [](ViSession h) { return MorvnD1_configSetupArray(h, 1, 0, 1, nullptr); }, VI_ERROR_PARAMETER5},
        {"getSetupArray channel -1",
         [&](ViSession h) { return MorvnD1_getSetupArray(h, -1, 0, 1, m_objects, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getSetupArray type 2",
         [&](ViSession h) { return MorvnD1_getSetupArray(h, 1, 2, 1, m_objects, &m_long); },
         VI_ERROR_PARAMETER3},
        {"getSetupArray null objects",
         [&](ViSession h) { return MorvnD1_getSetupArray(h, 1, 1, 1, nullptr, &m_long); },
         VI_ERROR_PARAMETER5},
        {"getSetupArray null count",
         [&](ViSession h) { return MorvnD1_getSetupArray(h, 1, 1, 0, nullptr, nullptr); },
         VI_ERROR_PARAMETER6},
        // Past their tests, the instrument without averager refuses.
        {"configAvgConfigReal64",
         [](ViSession h) { return MorvnD1_configAvgConfigReal64(h, 2, "threshold", 0.5); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"getAvgConfigInt32",
         [&](ViSession h) { return MorvnD1_getAvgConfigInt32(h, 0, "nbrsamples", &m_long); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"configSetupArray", [&](ViSession h) { return MorvnD1_configSetupArray(h, 2, 1, 4, m_objects); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"getSetupArray", [&](ViSession h) { return MorvnD1_getSetupArray(h, 1, 0, 0, nullptr, &m_long); },
         MORVANE_ERROR_NOT_SUPPORTED},
        // The last channel passes the channel test.
        {"configSetupArray channel 4",
         [&](ViSession h) { return MorvnD1_configSetupArray(h, 4, 0, 1, m_objects); },
         MORVANE_ERROR_NOT_SUPPORTED},
        {"getSetupArray channel 4",
         [&](ViSession h) { return MorvnD1_getSetupArray(h, 4, 1, 1, m_objects, &m_long); },
         MORVANE_ERROR_NOT_SUPPORTED},
        // No objects need no array.
        {"configSetupArray no objects",
         [](ViSession h) { return MorvnD1_configSetupArray(h, 1, 0, 0, nullptr); },
         MORVANE_ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(m_handle), c.expected) << c.what;
    }
}

// Refused before any look-up, so whatever the handle.
TEST_F(MorvnD1Averager, TestsBeforeTheLookUp)
{
    ViInt32* block = nullptr;
    ViInt32** handleToNothing = &block;
    for (const ViSession handle : {m_rig.Handle(), ViSession{0x12345}}) {
        EXPECT_EQ(MorvnD1_configAvgConfig(handle, 0, "x", nullptr), VI_ERROR_PARAMETER4);
        EXPECT_EQ(MorvnD1_configAvgConfigReal64(handle, 0, "x", std::nan("")), VI_ERROR_PARAMETER4);
        for (ViInt32*** arrayHandle : {static_cast<ViInt32***>(nullptr), &handleToNothing}) {
            EXPECT_EQ(MorvnD1_configSetupArrayLV(handle, 1, 0, 1, arrayHandle), VI_ERROR_PARAMETER5);
            EXPECT_EQ(MorvnD1_getSetupArrayLV(handle, 1, 0, 1, arrayHandle, &m_long), VI_ERROR_PARAMETER5);
        }
        EXPECT_EQ(MorvnD1_configSetupArrayLV(handle, 1, 1, 1, nullptr), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(MorvnD1_getSetupArrayLV(handle, 1, 2, 1, nullptr, &m_long), MORVANE_ERROR_NOT_SUPPORTED);
    }
    for (const ViSession handle : {ViSession{0}, ViSession{0x12345}}) {
        EXPECT_EQ(MorvnD1_configAvgConfigInt32(handle, 0, "x", 1), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_getAvgConfig(handle, 0, "x", &m_long), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_configSetupArray(handle, 1, 0, 1, m_objects), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_getSetupArray(handle, 1, 0, 1, m_objects, &m_long), VI_ERROR_PARAMETER1);
    }
}

TEST_F(MorvnD1Averager, CallLines)
{
    const ViSession handle = m_rig.Handle();
    ViInt32 value = 42;
    MorvnD1_configAvgConfig(handle, 1, "NbrWaveforms", &value);
    MorvnD1_configAvgConfigReal64(handle, 1, "x", std::nan(""));
    MorvnD1_configSetupArrayLV(handle, 1, 1, 1, nullptr);
    const Lines lines = m_rig.TakeLines();
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&value));
    // The call line and the refusal, the NaN's status line alone, the LV
    // form's call line without a status line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "MorvnD1_configAvgConfig(" + std::to_string(handle) + ", 1, \"NbrWaveforms\", *" +
                            pointer + " = { 42 })\n");
    EXPECT_EQ(lines[2],
              "Previous API call returned a non 0 value: 0xbffc0004 (ERROR: Parameter 4 out of range)\n");
    EXPECT_EQ(lines[3].rfind("MorvnD1_configSetupArrayLV(" + m_rig.HexHandle() + ", 1, 1, 1, ", 0), 0u);
}

// The LV form passes the elements 4 bytes into the block; the dimension word
// is not read. The instrument, of no digitizer model, is refused as a handle
// that names none.
TEST_F(MorvnD1Averager, TheLVFormsPassTheElementsAfterTheDimension)
{
    alignas(8) ViInt32 block[9] = {-1};
    ViInt32* blockPointer = block;
    ViInt32** arrayHandle = &blockPointer;
    m_rig.TakeLines();
    EXPECT_EQ(MorvnD1_configSetupArrayLV(m_rig.Handle(), 1, 0, 4, &arrayHandle), VI_ERROR_PARAMETER1);
    const Lines lines = m_rig.TakeLines();
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void*>(&block[1]));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "MorvnD1_configSetupArray(" + m_rig.HexHandle() + ", 1, 0, 4, " + pointer + ")\n");
}

} // namespace morvn_d1_averager_test
