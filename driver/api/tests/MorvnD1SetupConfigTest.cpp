#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MorvnSb1Fixture.h"
#include "MorvnTestRig.h"
#include "MvCkState.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

// The configuration functions that reach the setups, on the test family's
// simulated "KX823": their argument tests, the store, update and read-back,
// and the searches that leave the configuration as they found it.
namespace morvn_d1_setup_config_test {

class MorvnD1SetupConfig : public MorvnSb1Fixture
{
protected:
    struct Configuration
    {
        ViReal64 interval = 0.0;
        ViReal64 delay = 0.0;
        ViInt32 samples = 0;
        ViInt32 segments = 0;
    };

    Configuration Read() const
    {
        Configuration now;
        EXPECT_EQ(MorvnD1_getHorizontal(m_handle, &now.interval, &now.delay), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_getMemory(m_handle, &now.samples, &now.segments), VI_SUCCESS);
        return now;
    }

    static void ExpectSame(const Configuration& before, const Configuration& after)
    {
        EXPECT_EQ(after.interval, before.interval);
        EXPECT_EQ(after.delay, before.delay);
        EXPECT_EQ(after.samples, before.samples);
        EXPECT_EQ(after.segments, before.segments);
    }
};

TEST_F(MorvnD1SetupConfig, BadArgumentsAnswerTheirPosition)
{
    static constexpr ViReal64 notANumber = std::numeric_limits<double>::quiet_NaN();
    ViInt32* const l = &m_long;
    ViReal64* const r = &m_real;
    const std::vector<MorvnCase> cases = {
        {"bestSampInterval NaN window",
         [](ViSession h) { return MorvnD1_bestSampInterval(h, 1000, notANumber, nullptr, nullptr); },
         VI_ERROR_PARAMETER3},
        {"bestSampInterval null interval",
         [&](ViSession h) { return MorvnD1_bestSampInterval(h, 1000, 1e-6, nullptr, l); },
         VI_ERROR_PARAMETER4},
        {"bestSampInterval null samples",
         [&](ViSession h) { return MorvnD1_bestSampInterval(h, 1000, 1e-6, r, nullptr); },
         VI_ERROR_PARAMETER5},
        {"getChannelCombination null 2",
         [&](ViSession h) { return MorvnD1_getChannelCombination(h, nullptr, l); }, VI_ERROR_PARAMETER2},
        {"getChannelCombination null 3",
         [&](ViSession h) { return MorvnD1_getChannelCombination(h, l, nullptr); }, VI_ERROR_PARAMETER3},
        {"configExtClock NaN threshold",
         [](ViSession h) { return MorvnD1_configExtClock(h, 0, notANumber, 0, notANumber, notANumber); },
         VI_ERROR_PARAMETER3},
        {"configExtClock NaN input frequency",
         [](ViSession h) { return MorvnD1_configExtClock(h, 0, 0.0, 0, notANumber, notANumber); },
         VI_ERROR_PARAMETER5},
        {"configExtClock NaN sampling frequency",
         [](ViSession h) { return MorvnD1_configExtClock(h, 0, 0.0, 0, 1e8, notANumber); },
         VI_ERROR_PARAMETER6},
        {"getExtClock null 2", [&](ViSession h) { return MorvnD1_getExtClock(h, nullptr, r, l, r, r); },
         VI_ERROR_PARAMETER2},
        {"getExtClock null 3", [&](ViSession h) { return MorvnD1_getExtClock(h, l, nullptr, l, r, r); },
         VI_ERROR_PARAMETER3},
        {"getExtClock null 4", [&](ViSession h) { return MorvnD1_getExtClock(h, l, r, nullptr, r, r); },
         VI_ERROR_PARAMETER4},
        {"getExtClock null 5", [&](ViSession h) { return MorvnD1_getExtClock(h, l, r, l, nullptr, r); },
         VI_ERROR_PARAMETER5},
        {"getExtClock null 6", [&](ViSession h) { return MorvnD1_getExtClock(h, l, r, l, r, nullptr); },
         VI_ERROR_PARAMETER6},
        {"bestNominalSamples null", [](ViSession h) { return MorvnD1_bestNominalSamples(h, nullptr); },
         VI_ERROR_PARAMETER2},
    };
    for (const MorvnCase& c : cases) {
        EXPECT_EQ(c.call(m_handle), c.expected) << c.what;
    }
    const ViSession closed = Open();
    ASSERT_EQ(Morvn_close(closed), VI_SUCCESS);
    for (const ViSession handle : {ViSession{0}, ViSession{0xFFFFFFFF}, closed}) {
        EXPECT_EQ(MorvnD1_bestSampInterval(handle, 1000, 1e-6, r, l), VI_ERROR_PARAMETER1) << handle;
        EXPECT_EQ(MorvnD1_bestNominalSamples(handle, l), VI_ERROR_PARAMETER1) << handle;
        EXPECT_EQ(MorvnD1_configChannelCombination(handle, 1, 1), VI_ERROR_PARAMETER1) << handle;
        EXPECT_EQ(MorvnD1_getChannelCombination(handle, l, l), VI_ERROR_PARAMETER1) << handle;
        EXPECT_EQ(MorvnD1_configExtClock(handle, 0, 0.0, 0, 1e8, 1e8), VI_ERROR_PARAMETER1) << handle;
        EXPECT_EQ(MorvnD1_getExtClock(handle, l, r, l, r, r), VI_ERROR_PARAMETER1) << handle;
    }
}

TEST_F(MorvnD1SetupConfig, TheSearchCoversTheWindowAndLeavesTheSetupAsFound)
{
    ASSERT_EQ(MorvnD1_configHorizontal(m_handle, 1e-9, 0.0), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_configMemory(m_handle, 1000, 1), VI_SUCCESS);
    const Configuration before = Read();

    ViReal64 interval = 0.0;
    ViInt32 nominal = 0;
    const ViReal64 window = 1e-3;
    ASSERT_EQ(MorvnD1_bestSampInterval(m_handle, 10000, window, &interval, &nominal), VI_SUCCESS);
    EXPECT_GT(interval, 0.0);
    EXPECT_LE(nominal, 10000);
    EXPECT_EQ(nominal, static_cast<ViInt32>(std::floor(window / interval + 0.5)));
    ExpectSame(before, Read());

    // A negative largest number keeps its sign: the memory bounds the samples.
    ViInt32 memory = 0;
    ASSERT_EQ(MorvnD1_bestNominalSamples(m_handle, &memory), VI_SUCCESS);
    EXPECT_GT(memory, 0);
    ASSERT_EQ(MorvnD1_bestSampInterval(m_handle, -1, window, &interval, &nominal), VI_SUCCESS);
    EXPECT_LE(nominal, memory);
    ExpectSame(before, Read());
}

TEST_F(MorvnD1SetupConfig, AWindowBeyondTheLargestIntervalStopsThere)
{
    const Configuration before = Read();
    ViReal64 interval = 0.0;
    ViInt32 nominal = 0;
    EXPECT_EQ(MorvnD1_bestSampInterval(m_handle, 2, 1e6, &interval, &nominal),
              MORVANE_ERROR_SETUP_NOT_AVAILABLE);
    ViReal64 shorter = 0.0;
    ASSERT_EQ(MorvnD1_bestSampInterval(m_handle, 2, 1e-6, &shorter, &nominal), VI_SUCCESS);
    EXPECT_GT(interval, shorter);
    ExpectSame(before, Read());
}

TEST_F(MorvnD1SetupConfig, TheChannelCombinationIsStoredAndReadBack)
{
    ViInt32 converters = 0;
    ViInt32 mask = 0;
    ASSERT_EQ(MorvnD1_getChannelCombination(m_handle, &converters, &mask), VI_SUCCESS);
    EXPECT_GE(converters, 1);
    EXPECT_NE(mask, 0);
    // The combination in force is coherent: asked again, it stands.
    EXPECT_EQ(MorvnD1_configChannelCombination(m_handle, converters, mask), VI_SUCCESS);

    // More converters than any module has, and no channel: both adapted.
    EXPECT_EQ(MorvnD1_configChannelCombination(m_handle, 99, 0), MORVANE_WARN_SETUP_ADAPTED);
    ViInt32 adaptedConverters = 0;
    ViInt32 adaptedMask = 0;
    ASSERT_EQ(MorvnD1_getChannelCombination(m_handle, &adaptedConverters, &adaptedMask), VI_SUCCESS);
    EXPECT_GE(adaptedConverters, 1);
    EXPECT_LT(adaptedConverters, 99);
    EXPECT_NE(adaptedMask, 0);
    // What was read back is itself coherent.
    EXPECT_EQ(MorvnD1_configChannelCombination(m_handle, adaptedConverters, adaptedMask), VI_SUCCESS);
}

struct ExtClock
{
    ViInt32 type = -1;
    ViReal64 threshold = -1.0;
    ViInt32 delay = -1;
    ViReal64 input = -1.0;
    ViReal64 sampling = -1.0;
};

ExtClock ReadClock(ViSession handle)
{
    ExtClock read;
    EXPECT_EQ(
        MorvnD1_getExtClock(handle, &read.type, &read.threshold, &read.delay, &read.input, &read.sampling),
        VI_SUCCESS);
    return read;
}

TEST_F(MorvnD1SetupConfig, TheExternalClockIsStoredAndReadBack)
{
    const ExtClock initial = ReadClock(m_handle);
    // The clock in force is coherent: asked again, it stands.
    EXPECT_EQ(MorvnD1_configExtClock(m_handle, initial.type, initial.threshold, initial.delay, initial.input,
                                     initial.sampling),
              VI_SUCCESS);
    EXPECT_EQ(ReadClock(m_handle).type, initial.type);

    // A clock type no module has is adapted to one it has.
    EXPECT_EQ(MorvnD1_configExtClock(m_handle, 77, initial.threshold, initial.delay, 1e8, 1e8),
              MORVANE_WARN_SETUP_ADAPTED);
    const ExtClock adapted = ReadClock(m_handle);
    EXPECT_NE(adapted.type, 77);
    EXPECT_EQ(MorvnD1_configExtClock(m_handle, adapted.type, adapted.threshold, adapted.delay, adapted.input,
                                     adapted.sampling),
              VI_SUCCESS);

    // An external clock below 1 Hz is replaced by 1e8 Hz for both frequencies.
    EXPECT_EQ(MorvnD1_configExtClock(m_handle, MvCkExtContinuous, 500.0, 0, 0.5, 2e8),
              MORVANE_WARN_SETUP_ADAPTED);
    const ExtClock external = ReadClock(m_handle);
    ASSERT_EQ(external.type, MvCkExtContinuous);
    EXPECT_EQ(external.input, 1e8);
    EXPECT_EQ(external.sampling, 1e8);
}

// However far beyond the clock input's range a threshold lies, infinities
// included, the threshold in force is another one and says so.
TEST_F(MorvnD1SetupConfig, AThresholdBeyondTheInputRangeIsAdapted)
{
    const double infinity = std::numeric_limits<double>::infinity();
    for (const ViReal64 threshold : {1e6, -1e6, std::numeric_limits<double>::max(), infinity, -infinity}) {
        EXPECT_EQ(MorvnD1_configExtClock(m_handle, MvCkInternal, threshold, 0, 1e8, 1e8),
                  MORVANE_WARN_SETUP_ADAPTED)
            << threshold;
        const ExtClock clock = ReadClock(m_handle);
        EXPECT_TRUE(std::isfinite(clock.threshold)) << threshold;
    }
}

// The module has no control I/O connector: connector 0 gives its empty
// mask and leaves the qualifiers as they were.
TEST_F(MorvnD1SetupConfig, ControlConnectorsOfTheMasterModule)
{
    ViInt32 signal = -1;
    ViInt32 qualifier1 = 7;
    ViReal64 qualifier2 = 7.5;
    ASSERT_EQ(MorvnD1_getControlIO(m_handle, 0, &signal, &qualifier1, &qualifier2), VI_SUCCESS);
    EXPECT_EQ(signal, 0);
    EXPECT_EQ(qualifier1, 7);
    EXPECT_EQ(qualifier2, 7.5);
    const std::vector<MorvnCase> cases = {
        {"get null signal before the connector",
         [&](ViSession h) { return MorvnD1_getControlIO(h, 99, nullptr, &qualifier1, &qualifier2); },
         VI_ERROR_PARAMETER3},
        {"get absent connector",
         [&](ViSession h) { return MorvnD1_getControlIO(h, 1, &signal, nullptr, nullptr); },
         VI_ERROR_PARAMETER2},
        {"config NaN before the connector",
         [](ViSession h) { return MorvnD1_configControlIO(h, 99, 0, 0, std::nan("")); }, VI_ERROR_PARAMETER5},
        {"config absent connector", [](ViSession h) { return MorvnD1_configControlIO(h, 18, 0, 0, 0.0); },
         VI_ERROR_PARAMETER2},
    };
    for (const MorvnCase& c : cases) {
        EXPECT_EQ(c.call(m_handle), c.expected) << c.what;
    }
}

TEST_F(MorvnD1SetupConfig, InputModuleAndInterChannelDelay)
{
    ViInt32 input = -1;
    EXPECT_EQ(MorvnD1_configMultiInput(m_handle, 1, 0), VI_SUCCESS);
    // A channel with one input keeps it.
    EXPECT_EQ(MorvnD1_configMultiInput(m_handle, 1, 1), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(MorvnD1_getMultiInput(m_handle, 1, &input), VI_SUCCESS);
    EXPECT_EQ(input, 0);

    // Every instrument is filed under module 0: another leaves the handle
    // as it was.
    ViUInt16 module = 9;
    EXPECT_EQ(MorvnD1_setModule(m_handle, 0), VI_SUCCESS);
    EXPECT_EQ(MorvnD1_setModule(m_handle, 1), VI_ERROR_PARAMETER2);
    ASSERT_EQ(MorvnD1_getModule(m_handle, &module), VI_SUCCESS);
    EXPECT_EQ(module, 0);

    ViReal64 delay = -1.0;
    EXPECT_EQ(MorvnD1_setMaxInterChannelDelay(m_handle, 1e-4), VI_SUCCESS);
    ASSERT_EQ(MorvnD1_getMaxInterChannelDelay(m_handle, &delay), VI_SUCCESS);
    EXPECT_EQ(delay, 1e-4);
    EXPECT_EQ(MorvnD1_setMaxInterChannelDelay(m_handle, 0.01), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(MorvnD1_getMaxInterChannelDelay(m_handle, &delay), VI_SUCCESS);
    EXPECT_EQ(delay, 0.001);

    const std::vector<MorvnCase> cases = {
        {"configMultiInput no channel", [](ViSession h) { return MorvnD1_configMultiInput(h, 99, 0); },
         VI_ERROR_PARAMETER2},
        {"getMultiInput no channel", [&](ViSession h) { return MorvnD1_getMultiInput(h, 0, &input); },
         VI_ERROR_PARAMETER2},
        {"getMultiInput null", [](ViSession h) { return MorvnD1_getMultiInput(h, 1, nullptr); },
         VI_ERROR_PARAMETER3},
        {"getModule null", [](ViSession h) { return MorvnD1_getModule(h, nullptr); }, VI_ERROR_PARAMETER2},
        {"setMaxInterChannelDelay NaN",
         [](ViSession h) { return MorvnD1_setMaxInterChannelDelay(h, std::nan("")); }, VI_ERROR_PARAMETER2},
        {"getMaxInterChannelDelay null",
         [](ViSession h) { return MorvnD1_getMaxInterChannelDelay(h, nullptr); }, VI_ERROR_PARAMETER2},
    };
    for (const MorvnCase& c : cases) {
        EXPECT_EQ(c.call(m_handle), c.expected) << c.what;
    }
    const ViSession closed = Open();
    ASSERT_EQ(MorvnD1_close(closed), VI_SUCCESS);
    for (const ViSession handle : {ViSession{0}, ViSession{0xFFFFFFFF}, ViSession{0x12345}, closed}) {
        EXPECT_EQ(MorvnD1_setModule(handle, 0), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_getControlIO(handle, 0, &input, nullptr, nullptr), VI_ERROR_PARAMETER1);
        EXPECT_EQ(MorvnD1_getMaxInterChannelDelay(handle, &delay), VI_ERROR_PARAMETER1);
    }
}

// The module is printed unsigned and followed by the letter d.
TEST(MorvnD1SetupConfigLines, SetModule)
{
    MorvnTestRig rig;
    EXPECT_EQ(MorvnD1_setModule(rig.Handle(), 7), VI_ERROR_PARAMETER1);
    const std::vector<std::string> lines = rig.TakeLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "MorvnD1_setModule(" + rig.HexHandle() + ", 7d)\n");
}

} // namespace morvn_d1_setup_config_test
