#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "MorvnTestRig.h"
#include "MvDrvD1Config.h"
#include "MvStatusCodes.h"

// The digitizer configuration functions that every digitizer instrument
// serves, on the test family's instrument: their own argument tests, the
// handles that name no digitizer, the wrappers.
namespace morvn_d1_config_test {

using Call = std::function<ViStatus(ViSession)>;
using Case = MorvnCase;

class MorvnD1Config : public testing::Test
{
protected:
    MorvnTestRig m_rig;
    ViInt32 m_long = 0;
    ViUInt32 m_unsigned = 0;
    ViReal64 m_real = 0.0;
};

TEST_F(MorvnD1Config, BadArgumentsAnswerTheirPosition)
{
    const ViReal64 notANumber = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"configVertical NaN full scale",
         [&](ViSession h) { return MorvnD1_configVertical(h, 1, notANumber, 0.0, 1, 0); },
         VI_ERROR_PARAMETER3},
        {"configVertical NaN offset",
         [&](ViSession h) { return MorvnD1_configVertical(h, 1, 1.0, notANumber, 1, 0); },
         VI_ERROR_PARAMETER4},
        {"configHorizontal NaN interval",
         [&](ViSession h) { return MorvnD1_configHorizontal(h, notANumber, notANumber); },
         VI_ERROR_PARAMETER2},
        {"configHorizontal NaN delay",
         [&](ViSession h) { return MorvnD1_configHorizontal(h, 1e-9, notANumber); }, VI_ERROR_PARAMETER3},
        {"getHorizontal null 2", [&](ViSession h) { return MorvnD1_getHorizontal(h, nullptr, &m_real); },
         VI_ERROR_PARAMETER2},
        {"getHorizontal null 3", [&](ViSession h) { return MorvnD1_getHorizontal(h, &m_real, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getMemory null 2", [&](ViSession h) { return MorvnD1_getMemory(h, nullptr, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getMemory null 3", [&](ViSession h) { return MorvnD1_getMemory(h, &m_long, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getMode null 2", [&](ViSession h) { return MorvnD1_getMode(h, nullptr, &m_long, &m_long); },
         VI_ERROR_PARAMETER2},
        {"getMode null 3", [&](ViSession h) { return MorvnD1_getMode(h, &m_long, nullptr, &m_long); },
         VI_ERROR_PARAMETER3},
        {"getMode null 4", [&](ViSession h) { return MorvnD1_getMode(h, &m_long, &m_long, nullptr); },
         VI_ERROR_PARAMETER4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(m_rig.Handle()), c.expected) << c.what;
    }
    for (int missing = 0; missing < 5; ++missing) {
        ViUInt32 high = 0;
        ViUInt32 low = 0;
        ViInt32 values[3] = {};
        EXPECT_EQ(MorvnD1_getMemoryEx(m_rig.Handle(), missing == 0 ? nullptr : &high,
                                      missing == 1 ? nullptr : &low, missing == 2 ? nullptr : &values[0],
                                      missing == 3 ? nullptr : &values[1],
                                      missing == 4 ? nullptr : &values[2]),
                  VI_ERROR_PARAMETER2 + missing);
    }
}

TEST_F(MorvnD1Config, HandlesThatNameNoDigitizer)
{
    const ViSession closed = MorvnTestRig::Open();
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    ViInt32 values[3] = {};
    ViUInt32 words[2] = {};
    ViReal64 reals[2] = {};
    const std::vector<Call> calls = {
        [](ViSession h) { return MorvnD1_configVertical(h, 1, 1.0, 0.0, 1, 0); },
        [&](ViSession h) { return MorvnD1_getVertical(h, 1, &reals[0], &reals[1], &values[0], &values[1]); },
        [](ViSession h) { return MorvnD1_configHorizontal(h, 1e-9, 0.0); },
        [&](ViSession h) { return MorvnD1_getHorizontal(h, &reals[0], &reals[1]); },
        [](ViSession h) { return MorvnD1_configMemoryEx(h, 0, 1000, 1, 1, 0); },
        [](ViSession h) { return MorvnD1_configMemory(h, 1000, 1); },
        [&](ViSession h) {
            return MorvnD1_getMemoryEx(h, &words[0], &words[1], &values[0], &values[1], &values[2]);
        },
        [&](ViSession h) { return MorvnD1_getMemory(h, &values[0], &values[1]); },
        [&](ViSession h) { return MorvnD1_getMode(h, &values[0], &values[1], &values[2]); },
    };
    for (size_t index = 0; index < calls.size(); ++index) {
        for (const ViSession handle : {ViSession{0}, ViSession{0x12345}, closed, ViSession{0xFFFFFFFFu}}) {
            EXPECT_EQ(calls[index](handle), VI_ERROR_PARAMETER1) << index << " " << handle;
        }
    }
}

TEST_F(MorvnD1Config, TheShortFormsGoThroughTheExtendedOnes)
{
    const std::string h = m_rig.HexHandle();
    EXPECT_EQ(MorvnD1_configMemory(m_rig.Handle(), 2000, 4), VI_SUCCESS);
    EXPECT_EQ(m_rig.TakeLines(),
              (std::vector<std::string>{"MorvnD1_configMemory(" + h + ", 2000, 4)\n",
                                        "MorvnD1_configMemoryEx(" + h + ", 0, 2000, 4, -2147483648, 0)\n"}));
    ViInt32 samples = 0;
    ViInt32 segments = 0;
    EXPECT_EQ(MorvnD1_getMemory(m_rig.Handle(), &samples, &segments), VI_SUCCESS);
    EXPECT_EQ(samples, 1000);
    EXPECT_EQ(segments, 1);
}

} // namespace morvn_d1_config_test
