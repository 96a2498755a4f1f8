// The arbitrary waveform as the module receives it: each generator channel's
// data port gets the samples times 32767, truncated, zero-padded to a
// multiple of 8 and packed two a word, first in bits 0-15. The expected
// words come from numpy (or, without it, Python's standard library) over the
// same values, so that the conversion is checked by a second hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DDrIOCtl.h"
#include "FailingAllocationsScope.h"
#include "MissingTool.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvG4Fixture.h"
#include "TestG4Module.h"

namespace mv_g4_waveform_words_test {

constexpr const char* Python = "/usr/bin/python3";

// Reads one value a line, prints one 32-bit word a line.
constexpr const char* PackScript = R"(
import sys
values = [float(line) for line in open(sys.argv[1])]
padded = (len(values) + 7) // 8 * 8
try:
    import numpy as np
    samples = np.zeros(padded, dtype=np.int64)
    samples[: len(values)] = np.trunc(np.array(values) * 32767)
    samples = samples.astype(np.int16).astype(np.uint16).astype(np.uint32)
    words = samples[0::2] | (samples[1::2] << 16)
except ImportError:
    import math
    samples = [int(math.trunc(v * 32767)) & 0xFFFF for v in values] + [0] * (padded - len(values))
    words = [samples[i] | (samples[i + 1] << 16) for i in range(0, padded, 2)]
for word in words:
    print(int(word))
)";

std::vector<uint32_t> ExpectedWords(const std::string& folder, const std::vector<double>& values)
{
    const std::string input = folder + "/values.txt";
    const std::string script = folder + "/pack.py";
    {
        std::ofstream out(input);
        out.precision(17);
        for (const double value : values) {
            out << value << '\n';
        }
        std::ofstream(script) << PackScript;
    }
    std::vector<uint32_t> words;
    // The temporary folder may hold blanks or quotes: each path is one word.
    const auto quoted = [](const std::string& path) {
        std::string word = "'";
        for (const char c : path) {
            word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return word + "'";
    };
    const std::string command = std::string(Python) + " " + quoted(script) + " " + quoted(input);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return words;
    }
    unsigned long word = 0;
    while (std::fscanf(pipe, "%lu", &word) == 1) {
        words.push_back(static_cast<uint32_t>(word));
    }
    pclose(pipe);
    return words;
}

// A rising ramp of 64 values from 0, a multiple of 8 long, and the words a
// data port receives for it: two samples a word, the first in bits 0-15.
std::vector<double> Ramp()
{
    std::vector<double> ramp(64);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<double>(i) / static_cast<double>(ramp.size());
    }
    return ramp;
}

std::vector<uint32_t> RampWords(const std::vector<double>& ramp)
{
    std::vector<uint32_t> words;
    for (size_t i = 0; i < ramp.size(); i += 2) {
        const auto low = static_cast<uint32_t>(static_cast<int32_t>(ramp[i] * 32767.0));
        const auto high = static_cast<uint32_t>(static_cast<int32_t>(ramp[i + 1] * 32767.0));
        words.push_back(low | high << 16);
    }
    return words;
}

class MvG4WaveformWordsTest : public MvG4Fixture
{
protected:
    // A ZNT8966 on a recording module that takes block writes; the
    // module's registration, entered after the fixture has entered the
    // library's families, lasts to the end of the test.
    TestG4Module* OpenOnBlockWritingModule(ViSession& vi)
    {
        m_registration.emplace();
        vi = Open("ZNT8966");
        TestG4Module* module = TestG4Module::Registration::Last();
        if (module != nullptr) {
            module->TakeBlockWrites(true);
        }
        return module;
    }

private:
    std::optional<TestG4Module::Registration> m_registration;
};

TEST_F(MvG4WaveformWordsTest, EveryChannelGetsTheTruncatedPaddedSamples)
{
    if (std::ifstream(Python).fail()) {
        MV_SKIP_FOR_MISSING_TOOL() << "no Python";
    }
    // After the fixture has entered the library's families.
    const TestG4Module::Registration registration;
    std::mt19937 random(61);
    std::uniform_real_distribution<double> level(-1.0, 1.0);
    // On a module that takes block writes and on one that takes register
    // lists alone, as the simulated one.
    for (const auto& [size, blocks] :
         {std::pair{24, false}, std::pair{101, true}, std::pair{1003, false}, std::pair{1003, true}}) {
        SCOPED_TRACE(blocks ? "block writes" : "register lists");
        const ViSession vi = Open("ZNT8966");
        TestG4Module* module = TestG4Module::Registration::Last();
        ASSERT_NE(module, nullptr);
        module->TakeBlockWrites(blocks);
        std::vector<double> values(static_cast<size_t>(size));
        for (double& value : values) {
            value = level(random);
        }
        values[0] = 1.0;
        values[1] = -1.0;
        values[2] = 0.99999;
        values[3] = -0.5;
        const std::vector<uint32_t> expected = ExpectedWords(m_folder.Path(), values);
        ASSERT_EQ(expected.size(), static_cast<size_t>((size + 7) / 8 * 4));
        module->ClearRecords();
        ViInt32 handle = 0;
        ASSERT_EQ(MvG4_CreateArbWaveform(vi, size, values.data(), &handle), VI_SUCCESS);
        EXPECT_EQ(module->RequestsSeen(IOCTL_WRITE_BLK_FIXED) + module->RequestsSeen(IOCTL_WRITE_DMA) > 0,
                  blocks);
        // The data ports are the addresses that received the whole block.
        std::map<uint32_t, std::vector<uint32_t>> byAddress;
        for (const TestG4Module::Write& write : module->Writes()) {
            byAddress[write.address].push_back(write.value);
        }
        int32_t ports = 0;
        for (const auto& [address, words] : byAddress) {
            if (words.size() >= expected.size()) {
                EXPECT_EQ(
                    std::vector<uint32_t>(words.end() - static_cast<ptrdiff_t>(expected.size()), words.end()),
                    expected)
                    << "size " << size << " port 0x" << std::hex << address;
                ++ports;
            }
        }
        EXPECT_EQ(ports, 2) << size;
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A channel whose block the module refused fails the waveform with that
// error, yet the other channel is still written; no handle is given.
TEST_F(MvG4WaveformWordsTest, AChannelThatFailsStillLetsTheOthersBeWrittenAndGivesNoHandle)
{
    ViSession vi = 0;
    TestG4Module* module = OpenOnBlockWritingModule(vi);
    ASSERT_NE(module, nullptr);
    std::vector<double> values(100, 0.5);
    ViInt32 handle = 0;
    module->ClearRecords();
    ASSERT_EQ(MvG4_CreateArbWaveform(vi, 100, values.data(), &handle), VI_SUCCESS);
    const uint32_t kind = module->RequestsSeen(IOCTL_WRITE_DMA) > 0 ? IOCTL_WRITE_DMA : IOCTL_WRITE_BLK_FIXED;
    ASSERT_EQ(module->RequestsSeen(kind), 2u) << "one block a channel";
    module->ClearRecords();
    module->FailRequestNumber(kind, 0, MORVANE_ERROR_IO_WRITE);
    handle = 0;
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, values.data(), &handle), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(module->RequestsSeen(kind), 2u) << "the second channel is written all the same";
    std::map<uint32_t, size_t> words;
    for (const TestG4Module::Write& write : module->Writes()) {
        ++words[write.address];
    }
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const auto& port) { return port.second == 52u; }),
              1);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// Each channel's memory controller is set to the start of the memory before
// the block goes to its data port: a preparation the module never got would
// leave the samples at whatever address the controller held, so that
// channel's block is not sent, the waveform fails with the preparation's
// error and gives no handle, and the other channel is written all the same.
TEST_F(MvG4WaveformWordsTest, AChannelWhosePreparationFailsIsNotWrittenAndGivesNoHandle)
{
    ViSession vi = 0;
    TestG4Module* module = OpenOnBlockWritingModule(vi);
    ASSERT_NE(module, nullptr);
    std::vector<double> values(100, 0.5);
    module->ClearRecords();
    module->FailRequestNumber(IOCTL_READ_WRITE, 0, MORVANE_ERROR_IO_WRITE);
    ViInt32 handle = 0;
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, values.data(), &handle), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(handle, 0);
    const uint32_t blocks =
        module->RequestsSeen(IOCTL_WRITE_BLK_FIXED) + module->RequestsSeen(IOCTL_WRITE_DMA);
    EXPECT_EQ(blocks, 1u) << "the other channel's block alone";
    module->ClearRecords();
    EXPECT_EQ(MvG4_CreateArbWaveform(vi, 100, values.data(), &handle), VI_SUCCESS);
    EXPECT_EQ(handle, 1);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A start in the standard-function mode first writes the computed waveform
// into each channel's memory: on a module that takes register lists alone
// it arrives as one, and a block write the module refused is the start's
// error rather than a started generation, which would play what the memory
// held before.
TEST_F(MvG4WaveformWordsTest, AStandardWaveformReachesTheModuleAndAFailedWriteFailsTheStart)
{
    ViSession vi = 0;
    TestG4Module* module = OpenOnBlockWritingModule(vi);
    ASSERT_NE(module, nullptr);
    module->TakeBlockWrites(false);
    ASSERT_EQ(MvG4_ConfigureStandardWaveform(vi, "OUTPUT 1", 1, 0.4, 0.0, 125e6, 0.0), VI_SUCCESS);
    ASSERT_EQ(MvG4_ConfigureStandardWaveform(vi, "OUTPUT 2", 1, 0.4, 0.0, 125e6, 0.0), VI_SUCCESS);
    module->ClearRecords();
    EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    // 125 MHz on 1 GS/s: four periods of eight samples of a 0.4 V sine
    // (codes 2 x 0.4 x 32767 x sin, truncated), two a word, on each
    // channel's data port before the zeros of the memory's flat segment.
    const auto word = [](int32_t low, int32_t high) {
        return static_cast<uint32_t>(static_cast<uint16_t>(low)) |
               static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
    };
    const uint32_t period[] = {word(0, 18535), word(26213, 18535), word(0, -18535), word(-26213, -18535)};
    std::vector<uint32_t> expected;
    for (int32_t repeat = 0; repeat < 4; ++repeat) {
        expected.insert(expected.end(), std::begin(period), std::end(period));
    }
    std::map<uint32_t, std::vector<uint32_t>> byAddress;
    for (const TestG4Module::Write& write : module->Writes()) {
        byAddress[write.address].push_back(write.value);
    }
    EXPECT_EQ(std::count_if(byAddress.begin(), byAddress.end(),
                            [&](const auto& port) {
                                return port.second.size() >= expected.size() &&
                                       std::equal(expected.begin(), expected.end(), port.second.begin());
                            }),
              2);

    module->TakeBlockWrites(true);
    module->ClearRecords();
    EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    const uint32_t kind = module->RequestsSeen(IOCTL_WRITE_DMA) > 0 ? IOCTL_WRITE_DMA : IOCTL_WRITE_BLK_FIXED;
    ASSERT_EQ(module->RequestsSeen(kind), 2u) << "one block a channel";
    module->ClearRecords();
    module->FailRequestNumber(kind, 0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(MvG4_InitiateGeneration(vi), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    // The module answers again: the next start writes the waveform anew.
    EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// The standard function and the calibration write the same generator memory
// as the arbitrary waveform: a start in the arbitrary mode after them plays
// the waveform created before, not what they left there.
TEST_F(MvG4WaveformWordsTest, AnArbitraryStartAfterTheMemoryWasWrittenOverPlaysTheCreatedWaveform)
{
    const TestG4Module::Registration registration;
    const ViSession vi = Open("ZNT8966");
    TestG4Module* module = TestG4Module::Registration::Last();
    ASSERT_NE(module, nullptr);
    std::vector<double> ramp = Ramp();
    const std::vector<uint32_t> expected = RampWords(ramp);
    ViInt32 handle = 0;
    ASSERT_EQ(MvG4_CreateArbWaveform(vi, static_cast<ViInt32>(ramp.size()), ramp.data(), &handle),
              VI_SUCCESS);
    ASSERT_EQ(MvG4_ConfigureArbWaveform(vi, "OUTPUT 1", handle, 1.0, 0.0), VI_SUCCESS);
    ASSERT_EQ(MvG4_ConfigureArbWaveform(vi, "OUTPUT 2", handle, 1.0, 0.0), VI_SUCCESS);
    const auto portsWithTheRamp = [&] {
        std::map<uint32_t, std::vector<uint32_t>> byAddress;
        for (const TestG4Module::Write& write : module->Writes()) {
            byAddress[write.address].push_back(write.value);
        }
        return std::count_if(byAddress.begin(), byAddress.end(), [&](const auto& port) {
            return port.second.size() >= expected.size() &&
                   std::equal(expected.begin(), expected.end(), port.second.begin());
        });
    };
    const auto arbitraryStart = [&] {
        EXPECT_EQ(MvG4_SetAttributeViInt32(vi, "", 1250001, 1), VI_SUCCESS);
        module->ClearRecords();
        EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
        EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    };
    // A standard-function start writes its sine over the ramp.
    EXPECT_EQ(MvG4_SetAttributeViInt32(vi, "", 1250001, 0), VI_SUCCESS);
    EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    arbitraryStart();
    EXPECT_EQ(portsWithTheRamp(), 2) << "after a standard function";
    // The calibration writes its test patterns over it.
    EXPECT_EQ(MvG4_calibrate(vi), VI_SUCCESS);
    arbitraryStart();
    EXPECT_EQ(portsWithTheRamp(), 2) << "after a calibration";
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A mezzanine I/O read under forced clocks loads the setup of a module
// without a digitizer itself: in the standard-function mode that load
// writes the standard waveform over the one created, and a start in the
// arbitrary mode after it plays the waveform created all the same.
TEST_F(MvG4WaveformWordsTest, AnArbitraryStartAfterAForcedClockMezzanineReadPlaysTheCreatedWaveform)
{
    const TestG4Module::Registration registration;
    const ViSession vi = Open("ZNT8966");
    TestG4Module* module = TestG4Module::Registration::Last();
    ASSERT_NE(module, nullptr);
    // The clocks forced in the standard-function mode: the mode and the
    // clock choice load the setup, before the waveform is created.
    ASSERT_EQ(MorvnG4_configMode(vi, 10, 0, 0), VI_SUCCESS);
    ASSERT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOAcqMode", 1), VI_SUCCESS);
    ASSERT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOClock", 1), VI_SUCCESS);
    std::vector<double> ramp = Ramp();
    const std::vector<uint32_t> expected = RampWords(ramp);
    ViInt32 handle = 0;
    module->ClearRecords();
    ASSERT_EQ(MvG4_CreateArbWaveform(vi, static_cast<ViInt32>(ramp.size()), ramp.data(), &handle),
              VI_SUCCESS);
    std::map<uint32_t, size_t> rampWords;
    for (const TestG4Module::Write& write : module->Writes()) {
        ++rampWords[write.address];
    }
    std::erase_if(rampWords, [&](const auto& port) { return port.second != expected.size(); });
    ASSERT_EQ(rampWords.size(), 2u) << "one data port a channel";
    std::vector<ViInt32> values(8192);
    std::string device = "MezzIO1";
    module->ClearRecords();
    ASSERT_EQ(
        MorvnD1_logicDeviceIO(vi, device.data(), 0, static_cast<ViInt32>(values.size()), values.data(), 0, 0),
        VI_SUCCESS);
    const std::vector<TestG4Module::Write> loaded = module->Writes();
    ASSERT_GT(
        std::count_if(loaded.begin(), loaded.end(),
                      [&](const TestG4Module::Write& write) { return rampWords.contains(write.address); }),
        0)
        << "the standard waveform reached the data ports";
    // Back to the synchronous clocks and into the arbitrary mode.
    ASSERT_EQ(MvG4_SetAttributeViInt32(vi, "", 1250001, 1), VI_SUCCESS);
    ASSERT_EQ(MorvnG4_configMode(vi, 0, 0, 0), VI_SUCCESS);
    ASSERT_EQ(MvG4_ConfigureArbWaveform(vi, "OUTPUT 1", handle, 1.0, 0.0), VI_SUCCESS);
    ASSERT_EQ(MvG4_ConfigureArbWaveform(vi, "OUTPUT 2", handle, 1.0, 0.0), VI_SUCCESS);
    module->ClearRecords();
    EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
    std::map<uint32_t, std::vector<uint32_t>> byAddress;
    for (const TestG4Module::Write& write : module->Writes()) {
        byAddress[write.address].push_back(write.value);
    }
    for (const auto& [address, count] : rampWords) {
        const std::vector<uint32_t>& words = byAddress[address];
        EXPECT_TRUE(words.size() >= expected.size() &&
                    std::equal(expected.begin(), expected.end(), words.begin()))
            << "data port " << std::hex << address;
    }
    EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
}

// A standard-function start, a setup load under the mezzanine's clocks, a
// mezzanine load, a calibration and the creation of another waveform write
// the generator memory. Whichever
// allocation of such a call fails, a later start in the arbitrary mode
// plays the waveform created, unless the call wrote nothing to the data
// ports: taken as the waveform, what a call cut short left there would be
// played with success.
TEST_F(MvG4WaveformWordsTest, AnArbitraryStartAfterACallThatRunsOutOfMemoryPlaysTheCreatedWaveform)
{
    const TestG4Module::Registration registration;
    const auto mezzanineClocks = [](ViSession vi) {
        EXPECT_EQ(MorvnG4_configMode(vi, 10, 0, 0), VI_SUCCESS);
        EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOAcqMode", 1), VI_SUCCESS);
        EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOClock", 1), VI_SUCCESS);
    };
    const auto synchronousClocks = [](ViSession vi) {
        EXPECT_EQ(MorvnG4_configMode(vi, 0, 0, 0), VI_SUCCESS);
        EXPECT_EQ(Morvn_setAttributeLong(vi, 0, "mezzIOClock", 0), VI_SUCCESS);
    };
    struct Case
    {
        const char* what;
        // Before the waveform is created.
        std::function<void(ViSession)> before;
        std::function<ViStatus(ViSession)> call;
        // A calibration makes some tens of thousands of allocations: every
        // so many of them fails.
        long step;
        // A creation makes only a few.
        long fewestFailures = 11;
    };
    // The mezzanine's read, made before the allocations fail.
    std::vector<ViInt32> values(8192);
    std::string device = "MezzIO1";
    std::vector<double> ramp = Ramp();
    // Another waveform, twice as long, which a creation cut short leaves
    // only partly written.
    std::vector<double> falling(ramp.rbegin(), ramp.rend());
    falling.insert(falling.end(), ramp.rbegin(), ramp.rend());
    const Case cases[] = {
        {"standard-function start", synchronousClocks,
         [](ViSession vi) { return MvG4_InitiateGeneration(vi); }, 1},
        {"setup load", synchronousClocks, [](ViSession vi) { return MorvnG4_configMode(vi, 10, 0, 0); }, 1},
        {"mezzanine load", mezzanineClocks,
         [&](ViSession vi) {
             return MorvnD1_logicDeviceIO(vi, device.data(), 0, static_cast<ViInt32>(values.size()),
                                          values.data(), 0, 0);
         },
         1},
        {"calibration", synchronousClocks, [](ViSession vi) { return MvG4_calibrate(vi); }, 2003},
        {"creation of another waveform", synchronousClocks,
         [&](ViSession vi) {
             ViInt32 other = 0;
             return MvG4_CreateArbWaveform(vi, static_cast<ViInt32>(falling.size()), falling.data(), &other);
         },
         1, 4},
    };
    const std::vector<uint32_t> expected = RampWords(ramp);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ViSession vi = Open("ZNT8966");
        TestG4Module* module = TestG4Module::Registration::Last();
        ASSERT_NE(module, nullptr);
        std::map<uint32_t, std::vector<uint32_t>> byAddress;
        const auto writesByAddress = [&] {
            byAddress.clear();
            for (const TestG4Module::Write& write : module->Writes()) {
                byAddress[write.address].push_back(write.value);
            }
        };
        long failures = 0;
        for (long number = 1;; number += c.step) {
            c.before(vi);
            EXPECT_EQ(MvG4_SetAttributeViInt32(vi, "", 1250001, 0), VI_SUCCESS);
            module->ClearRecords();
            ViInt32 handle = 0;
            ASSERT_EQ(MvG4_CreateArbWaveform(vi, static_cast<ViInt32>(ramp.size()), ramp.data(), &handle),
                      VI_SUCCESS);
            writesByAddress();
            std::erase_if(byAddress, [&](const auto& port) { return port.second != expected; });
            ASSERT_EQ(byAddress.size(), 2u) << "one data port a channel";
            std::vector<uint32_t> ports;
            for (const auto& port : byAddress) {
                ports.push_back(port.first);
            }
            for (const char* output : {"OUTPUT 1", "OUTPUT 2"}) {
                EXPECT_EQ(MvG4_ConfigureArbWaveform(vi, output, handle, 1.0, 0.0), VI_SUCCESS);
            }
            module->ClearRecords();
            {
                const failing_allocations::FailingAllocations failing(number, true);
                c.call(vi);
            }
            if (!failing_allocations::failed) {
                break;
            }
            ++failures;
            writesByAddress();
            const bool untouched = std::none_of(ports.begin(), ports.end(),
                                                [&](uint32_t port) { return byAddress.contains(port); });
            module->ClearRecords();
            // The length the generation plays is the created waveform's.
            ViInt32 size = 0;
            EXPECT_EQ(Morvn_getAttributeLong(vi, 0, "ArbWaveformSize", &size), VI_SUCCESS);
            EXPECT_EQ(size, static_cast<ViInt32>(ramp.size())) << "allocation " << number;
            EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
            synchronousClocks(vi);
            EXPECT_EQ(MvG4_SetAttributeViInt32(vi, "", 1250001, 1), VI_SUCCESS);
            EXPECT_EQ(MvG4_InitiateGeneration(vi), VI_SUCCESS);
            EXPECT_EQ(MvG4_AbortGeneration(vi), VI_SUCCESS);
            writesByAddress();
            for (const uint32_t port : ports) {
                const std::vector<uint32_t>& words = byAddress[port];
                EXPECT_TRUE(untouched || (words.size() >= expected.size() &&
                                          std::equal(expected.begin(), expected.end(), words.begin())))
                    << "allocation " << number << ", data port " << std::hex << port;
            }
        }
        EXPECT_GE(failures, c.fewestFailures);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A memory reset fills every memory of the module, each generator output's
// and a repeater's digitizer's, with the four test patterns in turn. A
// module without a digitizer has no digitizer memory to clear besides, and
// the reset that did all there is to do answers success.
TEST_F(MvG4WaveformWordsTest, AMemoryResetFillsEveryMemoryAndAnswersSuccess)
{
    const TestG4Module::Registration registration;
    const std::vector<uint32_t> patterns = {0xAAAAAAAAu, 0x55555555u, 0u, 0xFFFFFFFFu};
    // Each pattern fills the port with runs of one value, in order; the
    // patterns may come round again.
    const auto filledWithThePatterns = [&](const std::vector<uint32_t>& runs) {
        if (runs.empty() || runs.size() % patterns.size() != 0) {
            return false;
        }
        for (size_t index = 0; index < runs.size(); ++index) {
            if (runs[index] != patterns[index % patterns.size()]) {
                return false;
            }
        }
        return true;
    };
    for (const auto& [model, memories] :
         {std::pair{"QNT9066", 0}, std::pair{"ZNT8966", 2}, std::pair{"XNT9966", 2}}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        TestG4Module* module = TestG4Module::Registration::Last();
        ASSERT_NE(module, nullptr);
        module->TakeBlockWrites(true);
        module->ClearRecords();
        EXPECT_EQ(Morvn_resetMemory(vi), VI_SUCCESS);
        std::map<uint32_t, std::vector<uint32_t>> runsByAddress;
        for (const TestG4Module::Write& write : module->Writes()) {
            std::vector<uint32_t>& runs = runsByAddress[write.address];
            if (runs.empty() || runs.back() != write.value) {
                runs.push_back(write.value);
            }
        }
        EXPECT_EQ(std::count_if(runsByAddress.begin(), runsByAddress.end(),
                                [&](const auto& port) { return filledWithThePatterns(port.second); }),
                  memories);
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

// A memory reset that the digitizer level refuses, for an acquisition that
// runs, is refused whole: the outputs' memories keep the waveform played,
// as the refusal says. A digitizer's acquisition start reaches the module
// with or without a digitizer.
TEST_F(MvG4WaveformWordsTest, AMemoryResetRefusedForARunningAcquisitionWritesNothing)
{
    const TestG4Module::Registration registration;
    for (const char* model : {"ZNT8966", "XNT9966"}) {
        SCOPED_TRACE(model);
        const ViSession vi = Open(model);
        TestG4Module* module = TestG4Module::Registration::Last();
        ASSERT_NE(module, nullptr);
        module->TakeBlockWrites(true);
        ASSERT_EQ(MorvnD1_acquire(vi), VI_SUCCESS);
        module->ClearRecords();
        EXPECT_EQ(Morvn_resetMemory(vi), MORVANE_ERROR_INSTRUMENT_RUNNING);
        EXPECT_TRUE(module->Writes().empty()) << module->Writes().size() << " words written";
        EXPECT_EQ(MvG4_close(vi), VI_SUCCESS);
    }
}

} // namespace mv_g4_waveform_words_test
