#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "MorvnG2Fixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "TestWaitClock.h"
#include "UTlFile.h"

using MorvnG2Flow = MorvnG2Fixture;

TEST_F(MorvnG2Flow, OpenCountAndClose)
{
    const ViSession nf866 = Open("NF866");
    const ViSession nf863 = Open("NF863");
    ViInt32 count = 0;
    EXPECT_EQ(MorvnG2_getNbrPhysicalInstruments(&count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    ViInt32 channels = 0;
    EXPECT_EQ(MorvnG2_getNbrChannels(nf866, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, 1);
    ViInt32 triggers = 0;
    EXPECT_EQ(MorvnG2_getInstrumentInfo(nf863, "NbrTriggers", &triggers), VI_SUCCESS);
    EXPECT_EQ(triggers, 3);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(nf866, "nbrtriggers", &triggers), VI_SUCCESS);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(MorvnG2_closeAll(), VI_SUCCESS);
    // A new manager searches again and finds no kernel module.
    const ViStatus recount = MorvnG2_getNbrPhysicalInstruments(&count);
    EXPECT_TRUE(recount == VI_SUCCESS || recount == MORVANE_ERROR_NO_ACCESS) << std::hex << recount;
    EXPECT_EQ(count, 0);
}

TEST_F(MorvnG2Flow, OpeningWithTheResetFlagResetsWithoutCalibrating)
{
    ViSession handle = 0;
    const ViStatus open = MorvnG2_InitWithOptions("PCI::NF866", 0, 1, Options, &handle);
    EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
    EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
}

TEST_F(MorvnG2Flow, OpeningWithoutTheBitFileFails)
{
    const std::string missing = m_folder.PathOf("fw/NF866DefaultFPGA1.bit");
    std::remove(missing.c_str());
    ViSession handle = 0;
    // The search's missing kernel module outranks the missing file on a
    // first opening; a second one reports the file.
    EXPECT_LT(MorvnG2_InitWithOptions("PCI::NF866", 0, 0, Options, &handle), VI_SUCCESS);
    // The message names the file sought in the firmware folder, not the
    // file of a failure before.
    const std::string other = m_folder.PathOf("fw/Other.bit");
    EXPECT_FALSE(UTlFile(true).fopen(other, "rb"));
    const ViStatus open = MorvnG2_InitWithOptions("PCI::NF866", 0, 0, Options, &handle);
    EXPECT_EQ(open, MORVANE_ERROR_FILE_NOT_FOUND);
    ViChar message[1024] = "";
    EXPECT_EQ(Morvn_errorMessage(handle, open, message, sizeof message), VI_SUCCESS);
    EXPECT_NE(std::string(message).find("'" + missing + "'"), std::string::npos) << message;
}

TEST_F(MorvnG2Flow, HorizontalSettingsReadBack)
{
    const ViSession handle = Open("NF866");
    ViReal64 interval = 0.0;
    ViReal64 delay = 0.0;
    ViReal64 position = 0.0;
    ASSERT_EQ(MorvnG2_getHorizontal(handle, &interval, &delay, &position), VI_SUCCESS);
    // The trigger position counts samples, whole generation groups beyond
    // the waveform.
    EXPECT_EQ(MorvnG2_configHorizontal(handle, interval, delay, 16000.0), VI_SUCCESS);
    ViReal64 readInterval = 0.0;
    EXPECT_EQ(MorvnG2_getHorizontal(handle, &readInterval, &delay, &position), VI_SUCCESS);
    EXPECT_EQ(readInterval, interval);
    EXPECT_EQ(position, 16000.0);
    EXPECT_EQ(MorvnG2_configHorizontal(handle, interval, delay, 16001.0), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(MorvnG2_getHorizontal(handle, &readInterval, &delay, &position), VI_SUCCESS);
    EXPECT_EQ(position, 16000.0);
    // An interval between two rates is rounded to one of them.
    EXPECT_EQ(MorvnG2_configHorizontal(handle, interval * 1.1, delay, 16000.0), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(MorvnG2_getHorizontal(handle, &readInterval, &delay, &position), VI_SUCCESS);
    EXPECT_NE(readInterval, interval * 1.1);
    EXPECT_GT(readInterval, 0.0);
    EXPECT_EQ(MorvnG2_configHorizontal(handle, readInterval, delay, 16000.0), VI_SUCCESS);
}

TEST_F(MorvnG2Flow, VerticalClockModeMemoryAndTriggerReadBack)
{
    const ViSession handle = Open("NF866");
    EXPECT_EQ(MorvnG2_configVertical(handle, 1, 1.0, 0.0, 3, 0), VI_SUCCESS);
    ViReal64 fullScale = 0.0;
    ViReal64 offset = 1.0;
    ViInt32 coupling = 0;
    ViInt32 filter = 1;
    EXPECT_EQ(MorvnG2_getVertical(handle, 1, &fullScale, &offset, &coupling, &filter), VI_SUCCESS);
    EXPECT_EQ(fullScale, 1.0);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(coupling, 3);
    EXPECT_EQ(filter, 0);
    // One fixed full scale without a variable gain.
    EXPECT_EQ(MorvnG2_configVertical(handle, 1, 1.2, 0.0, 3, 0), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(MorvnG2_getVertical(handle, 1, &fullScale, &offset, &coupling, &filter), VI_SUCCESS);
    EXPECT_EQ(fullScale, 1.0);
    EXPECT_EQ(MorvnG2_configVertical(handle, 1, 1.0, 0.0, 1, 0), MORVANE_WARN_SETUP_ADAPTED);

    EXPECT_EQ(MorvnG2_configExtClock(handle, 0, 0.0, 1, 10e6, 1e9), VI_SUCCESS);
    ViInt32 clock = -1;
    ViReal64 threshold = 0.0;
    ViInt32 clocks = 0;
    ViReal64 in = 0.0;
    ViReal64 out = 0.0;
    EXPECT_EQ(MorvnG2_getExtClock(handle, &clock, &threshold, &clocks, &in, &out), VI_SUCCESS);
    EXPECT_EQ(clock, 0);

    EXPECT_EQ(MorvnG2_configMemory(handle, 1024, 1), VI_SUCCESS);
    ViInt32 samples = 0;
    ViInt32 segments = 0;
    EXPECT_EQ(MorvnG2_getMemory(handle, &samples, &segments), VI_SUCCESS);
    EXPECT_EQ(samples, 1024);
    EXPECT_EQ(segments, 1);
    EXPECT_EQ(MorvnG2_configMemory(handle, 1024, 1000000), MORVANE_WARN_SETUP_ADAPTED);

    EXPECT_EQ(MorvnG2_configMode(handle, 1, 1, 0), VI_SUCCESS);
    ViInt32 mode = -1;
    ViInt32 modifier = -1;
    ViInt32 flags = -1;
    EXPECT_EQ(MorvnG2_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(modifier, 1);
    EXPECT_EQ(flags, 0);

    EXPECT_EQ(MorvnG2_configTrigClass(handle, 1, 1, 7, 1, 2.0, 3.0), VI_SUCCESS);
    ViInt32 trigClass = -1;
    ViInt32 pattern = 0;
    ViInt32 validate = -1;
    ViInt32 holdType = -1;
    ViReal64 hold1 = -1.0;
    ViReal64 hold2 = -1.0;
    EXPECT_EQ(MorvnG2_getTrigClass(handle, &trigClass, &pattern, &validate, &holdType, &hold1, &hold2),
              VI_SUCCESS);
    EXPECT_EQ(trigClass, 0);
    EXPECT_EQ(pattern, 1);
    EXPECT_EQ(validate, 0);
    EXPECT_EQ(holdType, 0);
    EXPECT_EQ(hold1, 0.0);
    EXPECT_EQ(hold2, 0.0);
    // The NF866 has one trigger input: the second is refused.
    EXPECT_EQ(MorvnG2_configTrigClass(handle, 0, 2, 0, 0, 0.0, 0.0), MORVANE_WARN_SETUP_ADAPTED);
}

TEST_F(MorvnG2Flow, ThreeTriggerInputsOfTheNF863)
{
    const ViSession handle = Open("NF863");
    EXPECT_EQ(MorvnG2_configTrigClass(handle, 0, 5, 0, 0, 0.0, 0.0), VI_SUCCESS);
    ViInt32 values[4] = {};
    ViReal64 reals[2] = {};
    EXPECT_EQ(
        MorvnG2_getTrigClass(handle, &values[0], &values[1], &values[2], &values[3], &reals[0], &reals[1]),
        VI_SUCCESS);
    EXPECT_EQ(values[1], 5);
    ViReal64 range = 0.0;
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "TrigLevelRange-3", &range), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "TrigLevelRange-4", &range),
              MORVANE_ERROR_PARAM_STRING_INVALID);
}

TEST_F(MorvnG2Flow, WriteGenerateWaitAndStop)
{
    const ViSession handle = Open("NF866");
    ASSERT_EQ(MorvnG2_configMemory(handle, 1024, 2), VI_SUCCESS);
    std::vector<ViChar> wave(1024);
    for (size_t i = 0; i < wave.size(); ++i) {
        wave[i] = static_cast<ViChar>(static_cast<int>(127.0 * std::sin(6.283185307 * i / 64.0)));
    }
    EXPECT_EQ(MorvnG2_writeCharWform(handle, 1, 1, 1024, wave.data()), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_writeCharWform(handle, 1, 0, 0, wave.data()), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    // The simulated module ends a generation at the first poll.
    ViBoolean done = 0;
    EXPECT_EQ(MorvnG2_genDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_waitForEndOfGeneration(handle, 100), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_reset(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
}

TEST_F(MorvnG2Flow, ModeThreeAcquiresBesideTheGeneration)
{
    const ViSession handle = Open("NF866");
    EXPECT_EQ(MorvnG2_configMode(handle, 3, 1, 0), VI_SUCCESS);
    ViInt32 mode = 0;
    ViInt32 modifier = 0;
    ViInt32 flags = 0;
    EXPECT_EQ(MorvnG2_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
    EXPECT_EQ(mode, 3);
    const ViStatus start = MorvnG2_startGeneration(handle);
    EXPECT_GE(start, VI_SUCCESS) << std::hex << start;
    ViBoolean acquired = 0;
    EXPECT_EQ(MorvnD1_acqDone(handle, &acquired), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_configMode(handle, 1, 1, 0), VI_SUCCESS);
}

// A mode beyond the last is taken as the last, mode 4, which generates
// beside an acquisition as mode 3 does: the acquisition mode follows the
// generation mode the setup took, not the code asked.
TEST_F(MorvnG2Flow, TheAcquisitionModeFollowsTheGenerationModeTaken)
{
    const ViSession handle = Open("NF866");
    struct Case
    {
        ViInt32 asked;
        ViStatus status;
        ViInt32 taken;
        ViInt32 acquisition;
    };
    for (const Case& c :
         {Case{3, VI_SUCCESS, 3, 1}, Case{4, VI_SUCCESS, 4, 1}, Case{1, VI_SUCCESS, 1, 0},
          Case{5, MORVANE_WARN_SETUP_ADAPTED, 4, 1}, Case{2, VI_SUCCESS, 2, 0},
          Case{100, MORVANE_WARN_SETUP_ADAPTED, 4, 1}, Case{-1, MORVANE_WARN_SETUP_ADAPTED, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.asked);
        EXPECT_EQ(MorvnG2_configMode(handle, c.asked, 1, 0), c.status);
        ViInt32 mode = -1;
        ViInt32 modifier = 0;
        ViInt32 flags = 0;
        ASSERT_EQ(MorvnG2_getMode(handle, &mode, &modifier, &flags), VI_SUCCESS);
        EXPECT_EQ(mode, c.taken);
        ViInt32 acquisition = -1;
        ASSERT_EQ(MorvnD1_getMode(handle, &acquisition, &modifier, &flags), VI_SUCCESS);
        EXPECT_EQ(acquisition, c.acquisition);
    }
}

// The full-scale list as a control dialog reads it: the count under
// "ChVFSR #", then each value under "ChVFSR %d", in volts and ascending.
TEST_F(MorvnG2Flow, FullScaleListByCountAndIndex)
{
    for (const char* model : {"NF866", "NF863"}) {
        const ViSession handle = Open(model);
        ViInt32 count = 0;
        ASSERT_EQ(MorvnG2_getInstrumentInfo(handle, "ChVFSR #", &count), VI_SUCCESS) << model;
        ASSERT_GE(count, 1) << model;
        double previous = 0.0;
        for (ViInt32 k = 0; k <= count; ++k) {
            char key[32];
            std::snprintf(key, sizeof key, "ChVFSR %d", k);
            double volts = -1.0;
            EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, key, &volts), VI_SUCCESS) << model << " " << key;
            if (k == count) {
                EXPECT_EQ(volts, -1.0) << model << " " << key;
            } else {
                EXPECT_GT(volts, previous) << model << " " << key;
                previous = volts;
            }
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// A caller may ask with the key in the buffer that takes the answer: the
// generator board's keys and those it leaves to the digitizer level get the
// answer given to a key in a buffer of its own.
TEST_F(MorvnG2Flow, AKeyInTheAnswersBufferIsAnsweredAsAKeyOfItsOwn)
{
    const ViSession handle = Open("NF866");
    for (const char* key : {"LogDevNbr1", "LogDevTypeString1", "IsSimulated", "TbSegmentPad"}) {
        char alone[256] = {};
        const ViStatus aloneStatus = MorvnG2_getInstrumentInfo(handle, key, alone);
        ASSERT_EQ(aloneStatus, VI_SUCCESS) << key;
        char same[256] = {};
        std::strcpy(same, key);
        EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, same, same), aloneStatus) << key;
        // The first word holds a number or the start of a text.
        EXPECT_EQ(std::memcmp(alone, same, sizeof(ViInt32)), 0) << key;
    }
}

TEST_F(MorvnG2Flow, CalibrateResetAndKeys)
{
    const ViSession handle = Open("NF866");
    EXPECT_EQ(MorvnG2_calibrate(handle), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_reset(handle), VI_SUCCESS);
    ViInt32 value = -1;
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "NbrModulesInInstrument", &value), VI_SUCCESS);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "MaxSamplesPerChannel", &value), VI_SUCCESS);
    EXPECT_GT(value, 0);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "TemperatureX", &value), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "NbrTriggersX", &value), MORVANE_ERROR_PARAM_STRING_INVALID);
    // A key the generator board does not know goes to the digitizer level.
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "CalTime", &value), VI_SUCCESS);
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "LogDevNbr1", &value), VI_SUCCESS);
    EXPECT_EQ(value, 1);
    ViInt32 count = 0;
    EXPECT_EQ(MorvnG2_getInstrumentInfo(handle, "CHVFSR#", &count), VI_SUCCESS);
    EXPECT_EQ(count, 1);
    ViInt32 version = -1;
    EXPECT_EQ(MorvnG2_getVersion(handle, 3, &version), VI_SUCCESS);
    EXPECT_EQ(version, 3);
    char name[40] = {};
    ViInt32 serial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    EXPECT_EQ(MorvnG2_getInstrumentData(handle, name, &serial, &bus, &slot), VI_SUCCESS);
    EXPECT_STREQ(name, "NF866");
    ViInt32 token = 0;
    EXPECT_EQ(MorvnG2_getHWControl(handle, &token), VI_SUCCESS);
    EXPECT_EQ(static_cast<ViSession>(token), handle);
    char message[256] = {};
    EXPECT_EQ(MorvnG2_errorMessage(handle, VI_ERROR_PARAMETER3, message), VI_SUCCESS);
    EXPECT_STREQ(message, "ERROR: Parameter 3 out of range");
    EXPECT_EQ(MorvnG2_restoreAfterPowerOff(handle, 1), VI_SUCCESS);
}

// A start asking for the automatic calibration first: with its calibration
// simulated, the generators' digitizer answers a fast calibration with the
// warning that it holds no calibration, which the setups are coded without.
// A start that answers no error has started its acquisition, and it ends.
TEST_F(MorvnG2Flow, AStartWhoseAutomaticCalibrationWarnsAcquires)
{
    constexpr ViInt32 CalibrateFirst = 2;
    for (const char* model : {"NF866", "NF863"}) {
        const ViSession handle = Open(model, "simulate=1,CalSim=1,Cal=0,NoSleep=1");
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(testing::Message() << model << " start " << start);
            const ViStatus started = MorvnD1_acquireEx(handle, 0, CalibrateFirst, 0, 0);
            ASSERT_GE(started, VI_SUCCESS) << std::hex << started;
            // The calibrations after the first warn, and the start answers
            // the warning it went on with.
            if (start > 0) {
                EXPECT_EQ(started, MORVANE_WARN_NOT_CALIBRATED) << std::hex << started;
            }
            // A stopped instrument would answer 0xBFFA48C6 here.
            EXPECT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// The same start asked to return once the acquisition is armed (acquire
// mode 1): the calibration's warning does not end the call before the
// arming. With a trigger rate of 0 the simulated acquisition stays started,
// so the wait runs its whole second of 100 us polls, on the test's clock
// (the sleeps are not skipped); the warning is still answered.
TEST_F(MorvnG2Flow, AnArmedStartWhoseAutomaticCalibrationWarnsWaitsForTheArming)
{
    constexpr ViInt32 ReturnWhenArmed = 1;
    constexpr ViInt32 CalibrateFirst = 2;
    constexpr int64_t ArmedWaitNs = 1000000000;
    const TestWaitClock clock;
    for (const char* model : {"NF866", "NF863"}) {
        const ViSession handle = Open(model, "simulate=1,CalSim=1,Cal=0");
        ASSERT_EQ(MorvnD1_setAttrDouble(handle, 0, "simTrigRate", 0.0, 0), VI_SUCCESS);
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(testing::Message() << model << " start " << start);
            const int64_t before = TestWaitClock::Slept();
            const ViStatus started = MorvnD1_acquireEx(handle, ReturnWhenArmed, CalibrateFirst, 0, 0);
            const int64_t slept = TestWaitClock::Slept() - before;
            ASSERT_GE(started, VI_SUCCESS) << std::hex << started;
            if (start > 0) {
                EXPECT_EQ(started, MORVANE_WARN_NOT_CALIBRATED) << std::hex << started;
            }
            EXPECT_GE(slept, ArmedWaitNs);
            EXPECT_EQ(MorvnD1_stopAcquisition(handle), VI_SUCCESS);
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

// A generator switched off and on again through its family's function is
// initialised again, as through the generic one: what its digitizer
// acquired before is gone, and a read finds no data instead of answering
// success with what the module held. The next acquisition reads again.
TEST_F(MorvnG2Flow, APowerCycleLeavesNoDataToRead)
{
    const std::pair<const char*, ViStatus (*)(ViSession, ViBoolean)> cycles[] = {
        {"MorvnG2_restoreAfterPowerOff", MorvnG2_restoreAfterPowerOff},
        {"Morvn_restoreAfterPowerOff", Morvn_restoreAfterPowerOff},
    };
    const ViSession handle = Open("NF866");
    std::vector<ViInt8> codes(4096);
    MvReadParameters request{};
    request.dataType = ReadInt8;
    request.readMode = ReadModeStdW;
    request.nbrSegments = 1;
    request.nbrSamplesPerSeg = 100;
    request.dataArraySize = static_cast<ViInt32>(codes.size());
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    for (const auto& [name, power] : cycles) {
        SCOPED_TRACE(name);
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        MvDataDescriptor descriptor{};
        MvSegmentDescriptor segment{};
        ASSERT_EQ(MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, &segment), VI_SUCCESS);
        ASSERT_EQ(descriptor.nbrReturnedSamples, 100);
        ASSERT_EQ(power(handle, 0), VI_SUCCESS);
        ASSERT_EQ(power(handle, 1), VI_SUCCESS);
        descriptor = MvDataDescriptor{};
        EXPECT_EQ(MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, &segment),
                  MORVANE_ERROR_NO_DATA);
        EXPECT_EQ(descriptor.nbrReturnedSamples, 0);
        ASSERT_EQ(MorvnD1_acquire(handle), VI_SUCCESS);
        ASSERT_EQ(MorvnD1_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, &segment), VI_SUCCESS);
        EXPECT_EQ(descriptor.nbrReturnedSamples, 100);
        EXPECT_EQ(MorvnG2_startGeneration(handle), VI_SUCCESS);
        EXPECT_EQ(MorvnG2_stopGeneration(handle), VI_SUCCESS);
    }
}
