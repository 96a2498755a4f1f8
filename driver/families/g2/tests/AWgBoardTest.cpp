#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "AWgBoardNF86x.h"
#include "AWgCalibratorStd.h"
#include "AWgChannelCntrlStd.h"
#include "AWgChannelSetupStd.h"
#include "AWgDesc.h"
#include "AWgFamily.h"
#include "AWgTimebaseSetupStd.h"
#include "DDrInstrOptions.h"
#include "DDrModelList.h"
#include "FailingAllocationsScope.h"
#include "DDrInstrMutex.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TestBitStream.h"
#include "TestKX823BoardRig.h"
#include "TRcCalFlags.h"
#include "TestTempFolder.h"
#include "TurkishLocale.h"

namespace {

using Trace = std::vector<std::string>;

std::unique_ptr<TRcBoardKX823> MakeGenBoard(DDrDevice& device, const UTlIniFile& ini, const DDrGeoMap& map)
{
    return std::make_unique<AWgBoardNF86x>(device, ini, map);
}

// A generator board of the model on the recording module; the build hook
// changes the generator section first.
class GenRig
{
public:
    using Items = std::vector<std::pair<AWgDesc::Item, int32_t>>;

    explicit GenRig(const char* model = "NF866", const Items& items = {})
        : rig((AWgFamily::Register(), model),
              [items](TRcDesc& desc) {
                  for (const auto& [item, value] : items) {
                      dynamic_cast<AWgDesc&>(desc).Set(item, value);
                  }
              },
              0, &MakeGenBoard),
          board(dynamic_cast<AWgBoardNF86x&>(*rig.board))
    {
        rig.sim->Take();
    }

    Trace Take() { return rig.sim->Take(); }

    TestKX823BoardRig rig;
    AWgBoardNF86x& board;
};

// The writes of a trace to one address, in order.
Trace WritesTo(const Trace& trace, uint32_t address)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "W %04X ", address);
    Trace found;
    for (const std::string& line : trace) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line.substr(7));
        }
    }
    return found;
}

} // namespace

TEST(AWgBoardNF86x, CreatesTheGeneratorParts)
{
    GenRig gen;
    ASSERT_EQ(gen.rig.created.GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.board.GetNbrOfChannels(), 1);
    EXPECT_NE(gen.board.GetCalibrator(), nullptr);
    EXPECT_EQ(gen.board.GetNbrDACBits(1), 8);
}

// A program that set a Turkish locale still finds the keys written with a
// lower-case 'i'.
TEST(AWgBoardNF86x, KeysInAnyCaseInATurkishLocale)
{
    GenRig gen("NF863");
    int32_t expected = -1;
    ASSERT_EQ(gen.board.GetGenInstrumentInfo("NBRTRIGGERS", &expected).GetCode(), VI_SUCCESS);
    double range = 0.0;
    ASSERT_EQ(gen.board.GetGenInstrumentInfo("TRIGLEVELRANGE-1", &range).GetCode(), VI_SUCCESS);
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    int32_t value = -1;
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("nbrtriggers", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, expected);
    double level = -1.0;
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("TrigLevelRange-1", &level).GetCode(), VI_SUCCESS);
    EXPECT_EQ(level, range);
    int32_t modules = -1;
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("nbrmodulesininstrument", &modules).GetCode(), VI_SUCCESS);
    EXPECT_EQ(modules, 1);
}

// A caller's answer buffer may lie at any byte, as a block of bytes holds
// it: every key answers there the bytes it answers in an aligned buffer.
TEST(AWgBoardNF86x, KeysAnswerIntoABufferAtAnOddAddress)
{
    GenRig gen("NF863");
    struct Key
    {
        const char* key;
        size_t bytes;
    };
    const Key keys[] = {{"NbrTriggers", 4},
                        {"MaxSamplesPerChannel", 4},
                        {"NbrModulesInInstrument", 4},
                        {"InterruptStatus", 4},
                        {"Temperature", 4},
                        {"TrigLevelRange-1", 8},
                        {"ChVFSR#", 4},
                        {"ChVFSR0", 8},
                        {"ChVOffRange0", 8},
                        {"LogDevNbr1", 4},
                        {"LogDevType1", 4}};
    for (const Key& key : keys) {
        alignas(8) std::array<unsigned char, 16> aligned{};
        ASSERT_EQ(gen.board.GetGenInstrumentInfo(key.key, aligned.data()).GetCode(), VI_SUCCESS) << key.key;
        alignas(8) std::array<unsigned char, 17> odd{};
        ASSERT_EQ(gen.board.GetGenInstrumentInfo(key.key, odd.data() + 1).GetCode(), VI_SUCCESS) << key.key;
        EXPECT_TRUE(std::equal(aligned.begin(), aligned.begin() + static_cast<std::ptrdiff_t>(key.bytes),
                               odd.begin() + 1))
            << key.key;
    }
}

// A module that fails its initialisation request is an error, not a fatal
// one: the open goes on into the board's initialisation, which asks the
// generator section for its logic devices.
TEST(AWgBoardNF86x, AFailedModuleInitialisationStillBuildsTheGeneratorSection)
{
    GenRig gen;
    const int32_t healthy = gen.board.Init_Child(*gen.rig.setup, false).GetCode();
    gen.board.Clean();
    gen.rig.sim->initFails = true;
    const DDrStatus created = gen.board.Create(gen.rig.list, gen.rig.log, gen.rig.progress,
                                               DDrBoard::RoleSingleMaster, 0, {0}, 1, -1);
    gen.rig.sim->initFails = false;
    ASSERT_EQ(created.GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(gen.board.GetNbrOfChannels(), 1);
    EXPECT_NE(gen.board.GetGenTimebaseSetup(), nullptr);
    int32_t devices = -1;
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("LogDevNbr1", &devices).GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.board.Init_Child(*gen.rig.setup, false).GetCode(), healthy);
}

TEST(AWgBoardNF86x, UserChannelsRunInReverse)
{
    GenRig gen("NF866", {{AWgDesc::NbrChan, 2}});
    ASSERT_EQ(gen.rig.created.GetCode(), VI_SUCCESS);
    for (auto [user, internal] : {std::pair{1, 1}, {2, 0}, {3, 1}, {0, 1}, {-4, 1}}) {
        EXPECT_EQ(gen.board.InternalChannel(user), internal) << user;
    }
    EXPECT_EQ(gen.board.GetSetupOfChannel(2), gen.board.GetSetupOfChannel(2));
    EXPECT_NE(gen.board.GetSetupOfChannel(1), gen.board.GetSetupOfChannel(2));
}

TEST(AWgBoardNF86x, RefusesAModuleWithoutChannelsOrDacs)
{
    for (auto item : {AWgDesc::NbrChan, AWgDesc::NDACsCh}) {
        for (int32_t value : {0, -1}) {
            GenRig gen("NF866", {{item, value}});
            EXPECT_EQ(gen.rig.created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE) << item << " " << value;
            EXPECT_EQ(gen.board.GetNbrOfChannels(), 0);
        }
    }
}

TEST(AWgBoardNF86x, RefusesADigitizerDescriptor)
{
    TestKX823BoardRig rig("KX823", {}, 0, &MakeGenBoard);
    EXPECT_EQ(rig.created.GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE);
}

TEST(AWgBoardNF86x, WriteArrayPacksOnlyTheSamplesGiven)
{
    GenRig gen;
    // Exactly five samples: reading a sixth would be caught.
    const std::vector<uint8_t> bytes{0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(gen.board.WriteArray(0, 0, 0, 5, 8, bytes.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(WritesTo(gen.Take(), 0x520), (Trace{"04030201", "00000005"}));
    const std::vector<uint16_t> words{0x1111, 0x2222, 0x3333, 0x4444, 0x3FFF};
    EXPECT_EQ(gen.board.WriteArray(0, 0, 0, 5, 14, words.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(WritesTo(gen.Take(), 0x520), (Trace{"22221111", "44443333", "00003FFF"}));
}

TEST(AWgBoardNF86x, WriteArrayGoldenTrace)
{
    GenRig gen;
    gen.board.GetGenTimebaseSetup()->SetNomSamples(1024);
    gen.board.Update();
    const std::vector<uint8_t> bytes(8, 0x80);
    EXPECT_EQ(gen.board.WriteArray(0, 2, 32, 8, 8, bytes.data()).GetCode(), VI_SUCCESS);
    // Segment 2 of 64 units, offset 32 bytes: unit 130, byte 0x820. The
    // preparation goes twice; the samples follow at the raw data port.
    const Trace prepare{"W 0500 00000001", "W 0500 00000000", "W 0508 00100040",
                        "W 0510 00000000", "W 0518 00000820", "W 051C 00000820"};
    Trace expected = prepare;
    expected.insert(expected.end(), prepare.begin(), prepare.end());
    expected.push_back("W 0520 80808080");
    expected.push_back("W 0520 80808080");
    EXPECT_EQ(gen.Take(), expected);
}

TEST(AWgBoardNF86x, WriteArrayReportsTheModulesStatus)
{
    GenRig gen;
    const std::vector<uint8_t> bytes(4, 0);
    gen.rig.sim->listsFail = true;
    EXPECT_EQ(gen.board.WriteArray(0, 0, 0, 4, 8, bytes.data()).GetCode(), MORVANE_ERROR_IO_WRITE);
    gen.rig.sim->listsFail = false;
    EXPECT_EQ(gen.board.WriteArray(1, 0, 0, 4, 8, bytes.data()).GetCode(), VI_ERROR_PARAMETER2);
    EXPECT_EQ(gen.board.WriteArray(0, -1, 0, 4, 8, bytes.data()).GetCode(), VI_ERROR_PARAMETER3);
    EXPECT_EQ(gen.board.WriteArray(0, 0, 0, -1, 8, bytes.data()).GetCode(), VI_ERROR_PARAMETER5);
    EXPECT_EQ(gen.board.WriteArray(0, 0, 0, 4, 8, nullptr).GetCode(), VI_ERROR_PARAMETER7);
}

TEST(AWgBoardNF86x, EightBitSamplesForAWiderDacAreRefused)
{
    GenRig gen("NF866", {{AWgDesc::NbrBits, 14}});
    const std::vector<uint8_t> bytes(4, 0);
    EXPECT_EQ(gen.board.WriteWform(1, 0, 4, 0, bytes.data()).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(gen.Take().empty());
}

TEST(AWgBoardNF86x, WriteSequenceWritesNothingAndIsRefusedWhileGenerating)
{
    GenRig gen;
    const std::array<int32_t, 6> numbers{1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> oneSample(1, 0x7F);
    // The count is not held against the data: nothing of it is read.
    EXPECT_EQ(gen.board.WriteSequence(1, numbers, 0, 1000000, oneSample.data()).GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.board.WriteSequence(0, numbers, 1, -1, nullptr).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(gen.Take().empty());

    gen.rig.sim->readScript = [](uint32_t address, uint32_t, uint32_t* out) {
        out[0] = address == 0x340 ? 0x10000 : 0;
        return address == 0x340;
    };
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    gen.Take();
    EXPECT_EQ(gen.board.WriteSequence(1, numbers, 0, 1, oneSample.data()).GetCode(),
              MORVANE_ERROR_INSTRUMENT_RUNNING);
    // Only the Main Status poll that finds the generation running.
    EXPECT_EQ(gen.Take(), (Trace{"R 0340"}));
}

TEST(AWgBoardNF86x, FullStartThenReloadStart)
{
    GenRig gen;
    EXPECT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    const Trace full = gen.Take();
    EXPECT_TRUE(gen.board.IsRunningFlagSet());
    // The output switches on: the start waits, then sets the start bit.
    EXPECT_EQ(WritesTo(full, 0x880), (Trace{"00010000"}));
    EXPECT_EQ(WritesTo(full, 0x340), (Trace{"00000000", "00010000"}));
    EXPECT_FALSE(WritesTo(full, 0x500).empty());

    EXPECT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    const Trace reload = gen.Take();
    // Main Status polled (the simulated generation has ended), then the
    // reload: the memory controller's eight registers and Main Control.
    EXPECT_EQ(reload.front(), "R 0340");
    EXPECT_TRUE(WritesTo(reload, 0x880).empty());
    EXPECT_EQ(WritesTo(reload, 0x500).size(), 2u);
    EXPECT_EQ(WritesTo(reload, 0x340), (Trace{"00010000"}));
}

TEST(AWgBoardNF86x, FullAndReloadStartGoldenTraces)
{
    GenRig gen;
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    // The digitizer side's full setup, then the generator's: channel and DAC
    // registers, memory controller, clock registers, special command and
    // generation mode, and Main Control cleared before its start bit.
    const Trace full{
        "W 0C78 00000000", "W 0C74 00000000", "W 0C74 00000000", "W 0C74 00000000", "W 0C74 00000000",
        "W 0C74 00000000", "W 0C74 00000000", "W 0C74 00000000", "W 0C74 00000000", "W 0C74 00000000",
        "W 0C74 00000000", "W 0C74 00000000", "W 0C74 00000000", "W 0C7C 00000000", "W 0800 00000000",
        "W 0804 00000000", "W 0900 00000000", "W 0400 00000001", "W 0404 00000000", "W 0408 00000000",
        "W 040C 00000000", "W 0410 00000000", "W 042C 00000000", "W 0430 00000000", "W 0400 00000000",
        "W 0A04 00000000", "W 0A18 00000000", "W 0A00 00000000", "W 0A10 00000000", "W 0A08 00000000",
        "W 0A14 00000000", "W 0A90 00000000", "W 0A40 00000000", "W 0A44 00000000", "W 030C 00000000",
        "W 0300 00060000", "W 0880 00010000", "W 0884 08000000", "W 0980 08000000", "W 0500 00000001",
        "W 0504 00001111", "W 0508 00100007", "W 050C 00000000", "W 0510 00000271", "W 052C 00000271",
        "W 0530 00000001", "W 0500 000C6000", "W 0A60 008C0000", "W 0A64 007F0000", "W 0A68 00F60000",
        "W 0A6C 00030000", "W 034C 01840000", "W 0350 01100000", "W 0340 00000000", "W 0340 00010000"};
    EXPECT_EQ(gen.Take(), full);
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    const Trace reload{"R 0340",          "W 0500 00000001", "W 0504 00001111", "W 0508 00100007",
                       "W 050C 00000000", "W 0510 00000271", "W 052C 00000271", "W 0530 00000001",
                       "W 0500 000C6000", "W 0340 00010000"};
    EXPECT_EQ(gen.Take(), reload);
}

// A waveform written between two generations of one setup puts the memory
// controllers in their data-write state (segment depth 0 among it): the
// start after it reloads the same registers as the start before it, whatever
// segment length the setup has.
TEST(AWgBoardNF86x, AStartAfterAWaveformWriteReloadsWhatTheWriteOverwrote)
{
    for (const int32_t samples : {1000, 1024, 4096}) {
        SCOPED_TRACE(samples);
        GenRig gen;
        gen.board.GetGenTimebaseSetup()->SetNomSamples(samples);
        gen.board.Update();
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);
        gen.Take();
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
        const Trace reload = gen.Take();
        ASSERT_EQ(WritesTo(reload, 0x510).size(), 1u);
        ASSERT_NE(WritesTo(reload, 0x510).front(), "00000000");
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);

        const std::vector<uint8_t> bytes(8, 0x40);
        ASSERT_EQ(gen.board.WriteWform(1, 0, 8, 0, bytes.data()).GetCode(), VI_SUCCESS);
        ASSERT_EQ(WritesTo(gen.Take(), 0x510), (Trace{"00000000", "00000000"}));
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
        EXPECT_EQ(gen.Take(), reload);
    }
}

TEST(AWgBoardNF86x, StopForcedTriggerAndReset)
{
    GenRig gen;
    gen.rig.sim->readScript = [](uint32_t address, uint32_t, uint32_t* out) {
        if (address == 0x340) {
            out[0] = 0x10000;
            return true;
        }
        return false;
    };
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    gen.Take();
    EXPECT_EQ(gen.board.GenerationForceTrigger().GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.Take(), (Trace{"R 0340", "W 0500 000C6008"}));
    EXPECT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.Take(), (Trace{"R 0340", "W 0340 00800000"}));
    EXPECT_FALSE(gen.board.IsRunningFlagSet());
    EXPECT_TRUE(gen.board.IsStoppedFlagSet());
    EXPECT_EQ(gen.board.GenerationForceTrigger().GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(gen.board.Reset().GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.Take(),
              (Trace{"W 0500 00000001", "W 0340 00020000", "W 0500 00000001", "W 0340 00020000"}));
}

// A reset on a closed module opens it for its work and closes it again,
// also when the open reaches the module and then fails (its resources not
// read): left open, the module counts as one in use, which the automatic
// definition passes over.
TEST(AWgBoardNF86x, AResetWhoseOpenFailsClosesTheDeviceAgain)
{
    GenRig gen;
    DDrDevice& device = gen.board.GetDevice();
    gen.rig.sim->resourcesFail = true;
    device.Close();
    ASSERT_EQ(device.ReadResourcesAndEEPROM(false, true), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(device.Open().GetCode(), MORVANE_ERROR_IO_READ);
    ASSERT_TRUE(device.IsOpen());
    device.Close();
    gen.Take();

    EXPECT_EQ(gen.board.Reset().GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(gen.Take().empty());

    // An open that succeeds is undone after the reset as before.
    gen.rig.sim->resourcesFail = false;
    device.Open();
    ASSERT_EQ(device.ReadResourcesAndEEPROM(false, true), VI_SUCCESS);
    device.Close();
    EXPECT_EQ(gen.board.Reset().GetCode(), VI_SUCCESS);
    EXPECT_FALSE(device.IsOpen());
}

TEST(AWgBoardNF86x, FailedLoadsAreReportedAndAFailedStopKeepsRunning)
{
    GenRig gen;
    gen.rig.sim->readScript = [](uint32_t address, uint32_t, uint32_t* out) {
        out[0] = address == 0x340 ? 0x10000 : 0;
        return address == 0x340;
    };
    gen.rig.sim->listsFail = true;
    EXPECT_EQ(gen.board.GenerationStart().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_FALSE(gen.board.IsRunningFlagSet());
    gen.rig.sim->listsFail = false;
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    ASSERT_TRUE(gen.board.GenerationRunning());
    // The status poll before the stop goes through; the stop's load fails.
    gen.rig.sim->readScript = [&gen](uint32_t address, uint32_t, uint32_t* out) {
        if (address != 0x340) {
            return false;
        }
        out[0] = 0x10000;
        gen.rig.sim->listsFail = true;
        return true;
    };
    EXPECT_EQ(gen.board.GenerationStop().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_TRUE(gen.board.IsRunningFlagSet());
    EXPECT_EQ(gen.board.GenerationForceTrigger().GetCode(), MORVANE_ERROR_IO_WRITE);
}

TEST(AWgBoardNF86x, WaitClipsItsTimeOutAndReadsTheStatusWord)
{
    GenRig gen;
    DDrInstrMutex mutex;
    struct WaitCase
    {
        uint32_t word;
        int32_t code;
        bool running;
    };
    for (const WaitCase& test :
         {WaitCase{0, VI_SUCCESS, false}, WaitCase{0x8000, MORVANE_ERROR_ACQ_TIMEOUT, true},
          WaitCase{0x18000, MORVANE_ERROR_OVERLOAD, true},
          WaitCase{0x100000, MORVANE_ERROR_OVERLOAD, false}}) {
        gen.rig.sim->readScript = [](uint32_t address, uint32_t, uint32_t* out) {
            out[0] = 0x10000;
            return address == 0x340;
        };
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
        gen.rig.sim->waitWord = test.word;
        mutex.LockAPI();
        EXPECT_EQ(gen.board.WaitForGenerationEnd(mutex, 50000).GetCode(), test.code) << test.word;
        mutex.UnlockAPI();
        EXPECT_EQ(gen.board.IsRunningFlagSet(), test.running) << test.word;
        gen.rig.sim->readScript = {};
        gen.board.GenerationStop();
    }
    gen.rig.sim->readScript = [](uint32_t address, uint32_t, uint32_t* out) {
        out[0] = 0x10000;
        return address == 0x340;
    };
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    gen.rig.sim->waitFails = true;
    mutex.LockAPI();
    EXPECT_EQ(gen.board.WaitForGenerationEnd(mutex, -5).GetCode(), MORVANE_ERROR_IO_READ);
    mutex.UnlockAPI();
    EXPECT_TRUE(gen.board.IsRunningFlagSet());
}

TEST(AWgBoardNF86x, TemperatureSearchWithTheThresholdBitStuck)
{
    GenRig gen;
    const auto temperature = [&gen] {
        int32_t value = -1;
        EXPECT_EQ(gen.board.GetTemperature(value).GetCode(), VI_SUCCESS);
        return value;
    };
    gen.rig.sim->interruptWord = 0x200000;
    EXPECT_EQ(temperature(), 105 + 7 / 2);
    gen.rig.sim->interruptWord = 0x600000;
    EXPECT_EQ(temperature(), 105);
    gen.rig.sim->interruptWord = 0;
    EXPECT_EQ(temperature(), 3);
}

// A threshold is the load of its level, then the module's interrupt status:
// a level the module never got is the load's error, whatever the status
// read after it answers.
TEST(AWgBoardNF86x, AThresholdWhoseLoadFailsAnswersItsError)
{
    GenRig gen;
    gen.rig.sim->listsFail = true;
    EXPECT_EQ(gen.board.SetTemperatureThreshold(40).GetCode(), MORVANE_ERROR_IO_WRITE);
    gen.rig.sim->listsFail = false;
    gen.Take();
    EXPECT_EQ(gen.board.SetTemperatureThreshold(40).GetCode(), VI_SUCCESS);
    EXPECT_EQ(WritesTo(gen.Take(), 0xA80), (Trace{"06B00000"}));
}

TEST(AWgBoardNF86x, VersionItemsAndKeys)
{
    GenRig gen("NF863");
    int32_t version = -1;
    EXPECT_EQ(gen.board.GetVersion(5, &version).GetCode(), VI_ERROR_PARAMETER2);
    EXPECT_EQ(version, -1);
    EXPECT_EQ(gen.board.GetVersion(0, &version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(gen.board.GetVersion(3, &version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 3);
    int32_t value = -1;
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("nbrtriggers", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("nbrtriggersx", &value).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("InterruptStatus", &value).GetCode(), VI_SUCCESS);
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("TrigLevelRange", &value).GetCode(),
              MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(gen.board.GetGenInstrumentInfo("Other", &value).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
}

// A module whose descriptor holds no CPLD version (-1) answers the version
// its CPLD reads: a read the module never answered is the version item's
// error, not the version of an earlier read or a 0.
TEST(AWgBoardNF86x, ACpldVersionReadThatFailsAnswersItsError)
{
    TestKX823BoardRig rig((AWgFamily::Register(), "NF866"),
                          [](TRcDesc& desc) {
                              desc.BuildConfiguration("NF", 1234, -1, DDrModelList::GetModelFromName("NF866"),
                                                      nullptr, nullptr);
                          },
                          0, &MakeGenBoard);
    auto& board = dynamic_cast<AWgBoardNF86x&>(*rig.board);
    ASSERT_EQ(board.GetAWgDesc()->GetVersionCPLD(), -1);
    rig.sim->readScript = [](uint32_t address, uint32_t, uint32_t* out) {
        out[0] = 0x12340000;
        return address == 0x34C;
    };
    int32_t version = -1;
    ASSERT_EQ(board.GetVersion(4, &version).GetCode(), VI_SUCCESS);
    EXPECT_EQ(version, 0x1234);
    rig.sim->listsFail = true;
    version = -1;
    EXPECT_EQ(board.GetVersion(4, &version).GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(version, -1);
}

// A rebuild after the module's reset makes new generator parts: nothing of
// theirs has reached the module, so the next start loads in full, with the
// memory controller's own values rather than a new part's zeros.
TEST(AWgBoardNF86x, AStartAfterARebuildLoadsInFull)
{
    GenRig gen;
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);
    ASSERT_EQ(gen.board.ResetAndReinit(false).GetCode(), VI_SUCCESS);
    gen.Take();
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    const Trace start = gen.Take();
    EXPECT_EQ(WritesTo(start, 0x880), (Trace{"00010000"}));
    EXPECT_EQ(WritesTo(start, 0x34C), (Trace{"01840000"}));
    EXPECT_EQ(WritesTo(start, 0x508), (Trace{"00100007"}));
    EXPECT_EQ(WritesTo(start, 0x500), (Trace{"00000001", "000C6000"}));
    EXPECT_EQ(WritesTo(start, 0x340), (Trace{"00000000", "00010000"}));
}

// A firmware load by hand restarts the FPGA and its sequencer: the next
// start loads in full, also when no setup changed, and the one after it
// reloads again.
TEST(AWgBoardNF86x, AStartAfterAFirmwareLoadByHandLoadsInFull)
{
    struct Case
    {
        const char* what;
        const char* device;
        bool clearFirst;
    };
    const Case cases[] = {
        {"one device", "Block1Dev1", false},
        {"the block", "Block1DevAll", false},
        {"the block after a clear", "Block1DevAll", true},
    };
    TestTempFolder folder;
    const std::string file = folder.Write("awg.bit", TestBitStream());
    for (const Case& c : cases) {
        GenRig gen;
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS) << c.what;
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS) << c.what;
        gen.Take();
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS) << c.what;
        ASSERT_TRUE(WritesTo(gen.Take(), 0xC7C).empty()) << c.what;
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS) << c.what;
        if (c.clearFirst) {
            ASSERT_EQ(gen.board.ConfigLogicDevice("Block1DevAll", nullptr, 1).GetCode(), VI_SUCCESS)
                << c.what;
        }
        ASSERT_EQ(gen.board.ConfigLogicDevice(c.device, file.c_str(), 0).GetCode(), VI_SUCCESS) << c.what;
        gen.Take();

        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS) << c.what;
        const Trace start = gen.Take();
        EXPECT_EQ(WritesTo(start, 0xC7C).size(), 1u) << c.what;
        EXPECT_EQ(WritesTo(start, 0xC74).size(), 12u) << c.what;
        EXPECT_EQ(WritesTo(start, 0x880), (Trace{"00010000"})) << c.what;
        EXPECT_EQ(WritesTo(start, 0x340), (Trace{"00000000", "00010000"})) << c.what;
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS) << c.what;
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS) << c.what;
        EXPECT_TRUE(WritesTo(gen.Take(), 0xC7C).empty()) << c.what;
    }
}

// A start whose full load failed leaves the module on its old setup: the
// next start loads in full again, not just the reload's few registers.
TEST(AWgBoardNF86x, AStartAfterAFailedFullLoadLoadsInFull)
{
    GenRig gen;
    gen.rig.sim->listsFail = true;
    EXPECT_EQ(gen.board.GenerationStart().GetCode(), MORVANE_ERROR_IO_WRITE);
    gen.rig.sim->listsFail = false;
    gen.Take();
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    const Trace retry = gen.Take();
    EXPECT_EQ(WritesTo(retry, 0x880), (Trace{"00010000"}));
    EXPECT_EQ(WritesTo(retry, 0x34C), (Trace{"01840000"}));
    EXPECT_EQ(WritesTo(retry, 0x340), (Trace{"00000000", "00010000"}));
    // Once loaded, an unchanged setup reloads.
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    EXPECT_TRUE(WritesTo(gen.Take(), 0x880).empty());
}

// A calibration loads the module with the levels it plays: the next start
// loads the setup in full again, also after a calibration that an
// allocation finding no memory ended part-way, not just the reload's few
// registers over the calibration's front ends and clock.
TEST(AWgBoardNF86x, AStartAfterACalibrationThatRanOutOfMemoryLoadsInFull)
{
    GenRig gen;
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);
    // The first reading of a level, once the calibration loaded it, meets
    // the failure.
    bool armed = false;
    gen.rig.sim->readScript = [&armed](uint32_t address, uint32_t, uint32_t*) {
        if (address == 0x888 && !armed) {
            armed = true;
            failing_allocations::allocationsUntilFailure = 1;
        }
        return false;
    };
    // A calibration type the digitizer part passes over: the generator's
    // own calibration runs alone.
    const TRcCalFlags flags(9, 0, 0, nullptr);
    bool changed = false;
    {
        const failing_allocations::FailingAllocations disarmed(0, true);
        EXPECT_THROW(gen.board.Calibrate(flags, DDrInstrOptions(), nullptr, changed), std::bad_alloc);
    }
    ASSERT_TRUE(armed);
    gen.rig.sim->readScript = nullptr;
    gen.Take();
    ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
    const Trace start = gen.Take();
    EXPECT_EQ(WritesTo(start, 0x880), (Trace{"00010000"}));
    EXPECT_EQ(WritesTo(start, 0x340), (Trace{"00000000", "00010000"}));
}

// A reset clears the module's generator section: the next start loads the
// setup in full, also after a reset that an allocation finding no memory
// ended part-way (the module's requests allocate as they go, here for their
// trace), once its first load had reset the module, not just the reload's
// few registers.
TEST(AWgBoardNF86x, AStartAfterAResetThatRanOutOfMemoryLoadsInFull)
{
    GenRig gen;
    bool threw = true;
    for (long failing = 1; threw; ++failing) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);
        gen.Take();
        threw = false;
        {
            const failing_allocations::FailingAllocations fails(failing, true);
            try {
                gen.board.Reset();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        gen.Take();
        ASSERT_EQ(gen.board.GenerationStart().GetCode(), VI_SUCCESS);
        const Trace start = gen.Take();
        EXPECT_EQ(WritesTo(start, 0x880), (Trace{"00010000"}));
        EXPECT_EQ(WritesTo(start, 0x340), (Trace{"00000000", "00010000"}));
        ASSERT_EQ(gen.board.GenerationStop().GetCode(), VI_SUCCESS);
    }
}
