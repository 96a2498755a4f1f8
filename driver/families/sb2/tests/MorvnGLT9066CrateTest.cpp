// GLT9066 modules (FRT3066, FRT1066) in a modelled crate driven only through
// the C interface: opened by serial number, acquired by each engine and read
// back against the words the card's memories hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "AlmaNode.h"
#include "GEnCaliber.h"
#include "MorvnReadRecord.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvGeneric.h"
#include "MvDrvSafetyLock.h"
#include "MvStatusCodes.h"
#include "MvVmeBoards.h"
#include "TRcBoardGLT9066.h"
#include "TRcInstr.h"
#include "TestGltCrate.h"
#include "TestGltMap.h"
#include "UTlFunc.h"

namespace glt9066_crate {

constexpr int32_t Serial = 3418;
constexpr ViInt32 Samples = 256;
// The acquisition mode of the QW1066 engines and the flags of its single
// FIFO engine.
constexpr ViInt32 QW1066Mode = 11;
constexpr ViInt32 SingleFifo = 12;

// The factory look-up polynomials of an FRT1066's front ends in the second
// EEPROM: from word 42, eleven words each, a marker and ten coefficients
// (single-precision bits), every word high byte first. The coefficients are
// those of the identity.
void StoreLookUpPolynomials(pcimodel::SerialEepromSpi& eeprom, uint32_t count)
{
    constexpr uint32_t Marker = 0xE0060001;
    const auto store = [&eeprom](uint32_t word, uint32_t value) {
        for (uint32_t k = 0; k < 4; ++k) {
            eeprom.SetByte(4 * word + k, static_cast<uint8_t>(value >> (24 - 8 * k)));
        }
    };
    for (uint32_t index = 0; index < count; ++index) {
        const uint32_t first = 42 + 11 * index;
        store(first, Marker);
        for (uint32_t k = 0; k < 10; ++k) {
            store(first + 1 + k, std::bit_cast<uint32_t>(k == 1 ? 1.0f : 0.0f));
        }
    }
}

struct CrateModel
{
    const char* model;
    vmemodel::Glt9066Card::Mezzanine mezzanine;
    ViInt32 channels;
};

const CrateModel CrateModels[] = {{"FRT3066", vmemodel::Glt9066Card::Mezzanine::Qw1066, 2},
                                  {"FRT1066", vmemodel::Glt9066Card::Mezzanine::Frt1066, 4}};

std::string ModelName(const ::testing::TestParamInfo<CrateModel>& info)
{
    return info.param.model;
}

class MorvnGLT9066Crate : public ::testing::TestWithParam<CrateModel>
{
protected:
    MorvnGLT9066Crate() { StoreLookUpPolynomials(crate.card.Eeprom(), 4); }

    // The module opened, with one record acquired whose kept samples go to
    // `kept` (0 when the open or the acquisition failed).
    ViSession OpenWithOneRecord(ViInt32& kept)
    {
        const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
        kept = 0;
        if (handle != 0) {
            EXPECT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
        }
        return handle;
    }

    TestGltCrate crate{GetParam().model, Serial, GetParam().mezzanine};
};

// The board's self-test finds each front end of the type its model expects,
// both FPGAs run a supported firmware, and the DDR2 controllers answer on
// their page: the module opens, acquires in mode 0 and returns a record of
// every channel.
TEST_P(MorvnGLT9066Crate, OpensAcquiresAndReadsEveryChannel)
{
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(handle, &channels));
    EXPECT_EQ(channels, GetParam().channels);
    ViInt32 kept = 0;
    ASSERT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
    ASSERT_GT(kept, 0);
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadInt16, kept, codes, descriptor))
            << channel;
        EXPECT_EQ(descriptor.nbrReturnedSamples, kept) << channel;
    }
}

// A block transfer the bridge refuses leaves the caller's array without the
// card's words: the read says so instead of answering success, and nothing
// of it is kept for later reads, which bring the card's words again.
TEST_P(MorvnGLT9066Crate, ARefusedBlockTransferFailsItsReadAndLeavesNothingBehind)
{
    ViInt32 kept = 0;
    const ViSession handle = OpenWithOneRecord(kept);
    ASSERT_NE(handle, 0u);
    ASSERT_GT(kept, 0);
    const ViInt32 channels = GetParam().channels;
    const auto readAll = [&] {
        std::vector<std::vector<ViInt16>> records;
        for (ViInt32 channel = 1; channel <= channels; ++channel) {
            std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
            MvDataDescriptor descriptor{};
            EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadInt16, kept, codes, descriptor))
                << channel;
            records.push_back(codes);
        }
        return records;
    };
    const std::vector<std::vector<ViInt16>> words = readAll();
    crate.vme.node.Refuse(vmemodel::AlmaNode::UserDma, 1);
    std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
    MvDataDescriptor descriptor{};
    EXPECT_EQ(MORVANE_ERROR_IO_VME_ACCESS, MorvnReadRecord(handle, 1, ReadInt16, kept, codes, descriptor));
    EXPECT_EQ(descriptor.nbrReturnedSamples, 0);
    EXPECT_EQ(readAll(), words);
}

// A read whose block transfer the bridge refused hands the caller none of
// the words the module did not send: neither the zeros nor the words of an
// earlier transfer land in the caller's array.
TEST_P(MorvnGLT9066Crate, ARefusedBlockTransferLeavesTheCallersWords)
{
    ViInt32 kept = 0;
    const ViSession handle = OpenWithOneRecord(kept);
    ASSERT_NE(handle, 0u);
    ASSERT_GT(kept, 0);
    for (const bool readBefore : {false, true}) {
        if (readBefore) {
            std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
            MvDataDescriptor descriptor{};
            ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, 1, ReadInt16, kept, codes, descriptor));
        }
        constexpr ViInt16 Untouched = 0x5A5A;
        std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64, Untouched);
        MvDataDescriptor descriptor{};
        crate.vme.node.Refuse(vmemodel::AlmaNode::UserDma, 1);
        EXPECT_EQ(MORVANE_ERROR_IO_VME_ACCESS,
                  MorvnReadRecord(handle, 1, ReadInt16, kept, codes, descriptor));
        EXPECT_EQ(std::count(codes.begin(), codes.end(), Untouched), static_cast<ptrdiff_t>(codes.size()))
            << (readBefore ? "after a read" : "first read");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MorvnGLT9066Crate, ::testing::ValuesIn(CrateModels), ModelName);

} // namespace glt9066_crate

namespace glt9066_crate {

class MorvnFRT1066Crate : public ::testing::Test
{
protected:
    MorvnFRT1066Crate() { StoreLookUpPolynomials(crate.card.Eeprom(), 4); }

    // The hardware assertions one acquisition reports.
    std::vector<std::string> AssertionsOfOneAcquisition(ViSession handle)
    {
        std::vector<std::string> reported;
        const UTlFunc::HWAssertObserver previous =
            UTlFunc::SetHWAssertObserver([&reported](const char*, const char*, int, const char* message) {
                reported.emplace_back(message);
            });
        ViInt32 kept = 0;
        EXPECT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
        UTlFunc::SetHWAssertObserver(previous);
        return reported;
    }

    TestGltCrate crate{"FRT1066", Serial, vmemodel::Glt9066Card::Mezzanine::Frt1066};
};

// A sequence read whose block transfer the bridge refused leaves the
// caller's words, as a single read does.
TEST_F(MorvnFRT1066Crate, ARefusedBlockTransferLeavesASequencesWords)
{
    constexpr ViInt32 Segments = 2;
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_LE(MorvnD1_configMemory(handle, Samples, Segments), MORVANE_WARN_SETUP_ADAPTED);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    constexpr ViInt16 Untouched = 0x5A5A;
    const auto read = [&](std::vector<ViInt16>& codes) {
        std::vector<MvSegmentDescriptor> descriptors(Segments);
        MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeSeqW, Segments, Samples);
        request.segmentOffset = Samples;
        request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
        request.segDescArraySize = static_cast<ViInt32>(descriptors.size() * sizeof(MvSegmentDescriptor));
        MvDataDescriptor data{};
        return MorvnD1_readData(handle, 1, &request, codes.data(), &data, descriptors.data());
    };
    std::vector<ViInt16> codes(static_cast<size_t>(Samples) * (Segments + 2) * 8, Untouched);
    ASSERT_EQ(VI_SUCCESS, read(codes));
    std::fill(codes.begin(), codes.end(), Untouched);
    crate.vme.node.Refuse(vmemodel::AlmaNode::UserDma, 1);
    EXPECT_EQ(MORVANE_ERROR_IO_VME_ACCESS, read(codes));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Untouched), static_cast<ptrdiff_t>(codes.size()));
}

// The ClearADC edges the card's front end records reach the observer of
// hardware assertions. The card makes its edges at a forced trigger only,
// so a run that ends without one misses them after the stop; edges already
// there at the start are reported as well.
TEST_F(MorvnFRT1066Crate, ClearAdcEdgesReachTheAssertionObserver)
{
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, QW1066Mode, 0, SingleFifo));
    const std::string beforeStart =
        "Previous rising or falling edge on ClearADC detected before acquisition start.";
    const std::string afterStop = "Rising and falling edge on ClearADC not detected after acquisition stop.";
    EXPECT_EQ(AssertionsOfOneAcquisition(handle), std::vector<std::string>{afterStop});
    crate.card.Pin(0x4200, 0x30000);
    EXPECT_EQ(AssertionsOfOneAcquisition(handle), std::vector<std::string>{beforeStart});
}

// The continuous FIFO engine's poll of a FIFO that is still filling answers
// not done at every poll, as the wait for the end does, and done once the
// FIFO has filled.
TEST_F(MorvnFRT1066Crate, TheContinuousFifoIsDoneOnlyOnceItHasFilled)
{
    constexpr ViInt32 ContinuousFifo = 13;
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, QW1066Mode, 0, ContinuousFifo));
    ASSERT_LE(MorvnD1_configMemory(handle, Samples, 1), MORVANE_WARN_SETUP_ADAPTED);
    crate.card.SetFillNeverEnds(true);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    for (int32_t poll = 0; poll < 3; ++poll) {
        ViBoolean done = VI_TRUE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
        EXPECT_EQ(done, VI_FALSE) << "poll " << poll;
    }
    EXPECT_EQ(MORVANE_ERROR_ACQ_TIMEOUT, MorvnD1_waitForEndOfAcquisition(handle, 200));
    ViBoolean done = VI_TRUE;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
    EXPECT_EQ(done, VI_FALSE) << "after the wait";
    // A forced trigger fills the FIFO at once.
    crate.card.SetFillNeverEnds(false);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_forceTrig(handle));
    for (int32_t poll = 0; poll < 2; ++poll) {
        done = VI_FALSE;
        ASSERT_EQ(VI_SUCCESS, MorvnD1_acqDone(handle, &done));
        EXPECT_EQ(done, VI_TRUE) << "filled, poll " << poll;
    }
    EXPECT_EQ(VI_SUCCESS, MorvnD1_stopAcquisition(handle));
}

} // namespace glt9066_crate

namespace glt9066_crate {

// "FPGAFLASH=3" names the flash's third image pair: the open loads both
// FPGAs from its zones (2 and 9), and no other image.
TEST_F(MorvnFRT1066Crate, TheFlashImageTheOptionNamesConfiguresBothFpgas)
{
    crate.card.Flash().SetZone(2, {1, 2, 3});
    crate.card.Flash().SetZone(9, {1, 2, 3});
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=3");
    ASSERT_NE(handle, 0u);
    std::vector<uint32_t> loads = crate.card.Flash().Loads();
    std::sort(loads.begin(), loads.end());
    loads.erase(std::unique(loads.begin(), loads.end()), loads.end());
    EXPECT_EQ(loads, (std::vector<uint32_t>{2, 9}));
}

} // namespace glt9066_crate

namespace glt9066_crate {

// The 16-bit samples of a memory's words from its start, as a read of
// packed samples lands them: each word's low half, then its high half.
std::vector<ViInt16> PackedSamples(const std::function<uint32_t(uint32_t)>& word, size_t count)
{
    std::vector<ViInt16> samples;
    for (uint32_t k = 0; samples.size() < count; ++k) {
        samples.push_back(static_cast<ViInt16>(word(k) & 0xFFFF));
        samples.push_back(static_cast<ViInt16>(word(k) >> 16));
    }
    samples.resize(count);
    return samples;
}

// One record of every channel after an acquisition in each engine the model
// offers, against the word map of its reader applied to the card's
// memories. A channel descriptor numbers users from the board's last
// internal channel: internal = channels - user.
//   modes 0 and 9 on an FRT3066: packed samples of the memory controller
//   the channel's data source selects (modes 0) or of the PROC FPGA's buffer
//   0x80 + internal (mode 9), from their start;
//   mode 8: packed samples of the channel's DDR2 bank (internal 0: A) from
//   the byte address the driver points the indirect buffer at;
//   mode 0 on an FRT1066: the upper halves of both controllers' words,
//   internal 0 the even and 1 the odd words of the first, 2 the odd and 3
//   the even words of the second, from twice the segment's start;
//   mode 11 (both FIFO engines): the same interleave over the two FIFOs.
struct Engine
{
    ViInt32 mode;
    ViInt32 flags;
};

class MorvnGLT9066CrateEngines : public MorvnGLT9066Crate
{
protected:
    std::vector<ViInt16> Read(ViSession handle, ViInt32 user, ViInt32 kept, ViInt32* first)
    {
        std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(VI_SUCCESS, MorvnReadRecord(handle, user, ReadInt16, kept, codes, descriptor)) << user;
        EXPECT_EQ(descriptor.nbrReturnedSamples, kept) << user;
        *first = descriptor.indexFirstPoint;
        return codes;
    }
};

TEST_P(MorvnGLT9066CrateEngines, EveryEngineReadsTheCardsMemoriesByItsReadersWordMap)
{
    const bool frt1066 = GetParam().channels == 4;
    const std::vector<Engine> engines =
        frt1066 ? std::vector<Engine>{{0, 0}, {QW1066Mode, SingleFifo}, {QW1066Mode, 13}}
                : std::vector<Engine>{{0, 0}, {9, 0}, {8, 0}};
    using Card = vmemodel::Glt9066Card;
    // The FIFOs hold words of their own, so that the two read apart.
    for (uint32_t fifo = 0; fifo < (frt1066 ? 2u : 0u); ++fifo) {
        std::vector<uint32_t> words(8192);
        for (uint32_t k = 0; k < words.size(); ++k) {
            words[k] = ((k + 0x4000 * fifo) << 16) | 0x80 | fifo;
        }
        crate.card.SetBuffer(1, 0x80 + fifo, words);
    }
    crate.card.Record(0x2404);
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    const ViInt32 channels = GetParam().channels;
    for (const Engine& engine : engines) {
        SCOPED_TRACE(testing::Message() << "mode " << engine.mode << " flags " << engine.flags);
        ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, engine.mode, 0, engine.flags));
        ViInt32 kept = 0;
        ASSERT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
        ASSERT_EQ(kept, Samples);
        const size_t addresses = crate.card.Writes(0x2404).size();
        std::vector<std::vector<ViInt16>> records;
        std::vector<ViInt32> firsts;
        for (ViInt32 user = 1; user <= channels; ++user) {
            ViInt32 first = 0;
            records.push_back(Read(handle, user, kept, &first));
            firsts.push_back(first);
        }
        for (ViInt32 user = 1; user <= channels; ++user) {
            const auto internal = static_cast<uint32_t>(channels - user);
            const std::vector<ViInt16>& codes = records[static_cast<size_t>(user - 1)];
            const auto first = static_cast<size_t>(firsts[static_cast<size_t>(user - 1)]);
            std::vector<ViInt16> expected;
            if (engine.mode == 0 && !frt1066) {
                const uint32_t source = internal == 0 ? 1 : 2;
                expected = PackedSamples([source](uint32_t k) { return Card::TorMemoryWord(source, k); },
                                         first + static_cast<size_t>(kept));
            } else if (engine.mode == 9) {
                expected =
                    PackedSamples([internal](uint32_t k) { return Card::MemoryWord(1, 0x80 + internal, k); },
                                  first + static_cast<size_t>(kept));
            } else if (engine.mode == 8) {
                const std::vector<uint32_t>& written = crate.card.Writes(0x2404);
                ASSERT_EQ(written.size(), addresses + static_cast<size_t>(channels));
                const uint32_t start = written[addresses + static_cast<size_t>(user - 1)] / 4;
                const uint32_t bank = internal == 0 ? 0 : 1;
                expected = PackedSamples(
                    [this, bank, start](uint32_t k) {
                        return crate.card.Ddr2MemoryWord(bank, 4 * (start + k));
                    },
                    first + static_cast<size_t>(kept));
            } else {
                // The interleave of two memories from twice the start, in a
                // circular image: the first channel's first sample gives the
                // start, the sample where it falls back the image's length.
                const bool second = internal >= 2;
                const uint32_t phase = internal == 1 || internal == 2 ? 1 : 0;
                const auto word = [&](uint32_t k) {
                    return engine.mode == 0 ? Card::TorMemoryWord(second ? 2 : 1, k)
                                            : crate.card.Buffer(1, second ? 0x81 : 0x80)[k];
                };
                const ViInt16* lead = records.back().data() + firsts.back();
                const uint32_t start = static_cast<uint16_t>(lead[0]) / 2;
                uint32_t length = 0x10000;
                for (uint32_t i = 1; i < static_cast<uint32_t>(kept); ++i) {
                    if (lead[i] < lead[i - 1]) {
                        length = 2 * (i + start);
                        break;
                    }
                }
                expected.resize(first);
                for (uint32_t i = 0; i < static_cast<uint32_t>(kept); ++i) {
                    expected.push_back(static_cast<ViInt16>(word((2 * (i + start) + phase) % length) >> 16));
                }
            }
            EXPECT_EQ(
                std::vector<ViInt16>(codes.begin() + static_cast<std::ptrdiff_t>(first),
                                     codes.begin() + static_cast<std::ptrdiff_t>(first) + kept),
                std::vector<ViInt16>(expected.begin() + static_cast<std::ptrdiff_t>(first), expected.end()))
                << "user channel " << user;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MorvnGLT9066CrateEngines, ::testing::ValuesIn(CrateModels), ModelName);

// A read of the PROC FPGA's memory (mode 9) that starts at a first sample
// returns the samples of the record from there: the same as those of a read
// of the whole record from that place on, for every channel.
TEST(MorvnFRT3066Crate, AnFpgaInternalReadFromAFirstSampleReturnsTheRecordFromThere)
{
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    StoreLookUpPolynomials(crate.card.Eeprom(), 4);
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 9, 0, 0));
    ViInt32 kept = 0;
    ASSERT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept));
    ASSERT_EQ(kept, Samples);
    // First sample, samples asked for: the second sample, an odd place, the
    // middle, the last sample alone.
    const struct
    {
        ViInt32 first;
        ViInt32 count;
    } cases[] = {{1, Samples - 1}, {37, 100}, {Samples / 2, Samples / 2}, {Samples - 1, 1}};
    for (ViInt32 channel = 1; channel <= 2; ++channel) {
        std::vector<ViInt16> whole(static_cast<size_t>(kept) + 64);
        MvDataDescriptor wholeDescriptor{};
        ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadInt16, kept, whole, wholeDescriptor));
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " first " << c.first);
            std::vector<ViInt16> codes(static_cast<size_t>(c.count) + 64);
            MvSegmentDescriptor segment{};
            MvDataDescriptor descriptor{};
            MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, c.count);
            request.firstSample = c.first;
            request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
            request.segDescArraySize = sizeof(MvSegmentDescriptor);
            ASSERT_EQ(VI_SUCCESS,
                      MorvnD1_readData(handle, channel, &request, codes.data(), &descriptor, &segment));
            ASSERT_EQ(descriptor.nbrReturnedSamples, c.count);
            const auto from = whole.begin() + wholeDescriptor.indexFirstPoint + c.first;
            EXPECT_EQ(std::vector<ViInt16>(codes.begin() + descriptor.indexFirstPoint,
                                           codes.begin() + descriptor.indexFirstPoint + c.count),
                      std::vector<ViInt16>(from, from + c.count));
        }
    }
}

// The module opened with one whole record acquired in the acquisition mode;
// 0 when the open, the mode or the acquisition failed.
ViSession OpenWithOneRecordInMode(const TestGltCrate& crate, ViInt32 mode)
{
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ViInt32 kept = 0;
    if (handle == 0 || MorvnD1_configMode(handle, mode, 0, 0) != VI_SUCCESS ||
        TestGltCrate::AcquireOne(handle, Samples, &kept) != VI_SUCCESS || kept != Samples) {
        ADD_FAILURE() << "no record of " << Samples << " samples in mode " << mode;
        return 0;
    }
    return handle;
}

// An FPGA internal read from a first sample whose block transfer the bridge
// refused answers the refusal and leaves the caller's words: the scratch
// buffer it reads into holds no word of the module.
TEST(MorvnFRT3066Crate, AnFpgaInternalReadFromAFirstSampleTheBridgeRefusedLeavesTheCallersWords)
{
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    const ViSession handle = OpenWithOneRecordInMode(crate, 9);
    ASSERT_NE(handle, 0u);
    constexpr ViInt16 Untouched = 0x5A5A;
    std::vector<ViInt16> codes(static_cast<size_t>(Samples) + 64, Untouched);
    MvSegmentDescriptor segment{};
    MvDataDescriptor descriptor{};
    MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, Samples / 2);
    request.firstSample = Samples / 2;
    request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    crate.vme.node.Refuse(vmemodel::AlmaNode::UserDma, 1);
    EXPECT_EQ(MORVANE_ERROR_IO_VME_ACCESS,
              MorvnD1_readData(handle, 1, &request, codes.data(), &descriptor, &segment));
    EXPECT_EQ(std::count(codes.begin(), codes.end(), Untouched), static_cast<ptrdiff_t>(codes.size()));
}

} // namespace glt9066_crate

namespace glt9066_crate {

// A DDR2 record read from a first sample on holds the record's samples from
// that sample: the read of the whole record, shifted, for even and odd first
// samples.
TEST(MorvnFRT3066Crate, ADdr2ReadFromAFirstSampleStartsAtThatSample)
{
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    const ViSession handle = OpenWithOneRecordInMode(crate, 8);
    ASSERT_NE(handle, 0u);
    const auto read = [&](ViInt32 channel, ViInt32 first, ViInt32 count) {
        std::vector<ViInt16> codes(static_cast<size_t>(count) + 64);
        MvSegmentDescriptor segment{};
        MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, count);
        request.firstSample = first;
        request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
        request.segDescArraySize = sizeof(MvSegmentDescriptor);
        MvDataDescriptor descriptor{};
        EXPECT_EQ(VI_SUCCESS,
                  MorvnD1_readData(handle, channel, &request, codes.data(), &descriptor, &segment))
            << "channel " << channel << " from " << first;
        EXPECT_EQ(descriptor.nbrReturnedSamples, count);
        const auto begin = codes.begin() + descriptor.indexFirstPoint;
        return std::vector<ViInt16>(begin, begin + std::min<ViInt32>(count, descriptor.nbrReturnedSamples));
    };
    for (ViInt32 channel = 1; channel <= 2; ++channel) {
        const std::vector<ViInt16> whole = read(channel, 0, Samples);
        ASSERT_EQ(whole.size(), static_cast<size_t>(Samples));
        for (const ViInt32 first : {1, 2, 3, 8, 9, Samples / 2, Samples - 2, Samples - 1}) {
            EXPECT_EQ(read(channel, first, Samples - first),
                      std::vector<ViInt16>(whole.begin() + first, whole.end()))
                << "channel " << channel << " from sample " << first;
        }
    }
}

// A DDR2 sequence read from a first segment on returns that segment and
// those after it: each segment of the sequence is the record that a single
// read of that segment returns.
TEST(MorvnFRT3066Crate, ADdr2SequenceFromAFirstSegmentHoldsThoseSegments)
{
    constexpr ViInt32 Segments = 4;
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 8, 0, 0));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMemory(handle, Samples, Segments));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_acquire(handle));
    ASSERT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
    const auto single = [&](ViInt32 segment) {
        std::vector<ViInt16> codes(static_cast<size_t>(Samples) + 64);
        MvSegmentDescriptor descriptor{};
        MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeStdW, 1, Samples);
        request.firstSegment = segment;
        request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
        request.segDescArraySize = sizeof descriptor;
        MvDataDescriptor data{};
        EXPECT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, codes.data(), &data, &descriptor));
        const auto begin = codes.begin() + data.indexFirstPoint;
        return std::vector<ViInt16>(begin, begin + Samples);
    };
    std::vector<std::vector<ViInt16>> records;
    for (ViInt32 segment = 0; segment < Segments; ++segment) {
        records.push_back(single(segment));
    }
    ASSERT_NE(records[0], records[1]) << "the segments hold words of their own";
    for (ViInt32 first = 0; first < Segments; ++first) {
        const ViInt32 count = Segments - first;
        // Room for the images of the sequence and one more.
        std::vector<ViInt16> codes(static_cast<size_t>(Samples) * static_cast<size_t>(count + 2) * 8);
        std::vector<MvSegmentDescriptor> descriptors(static_cast<size_t>(count));
        MvReadParameters request = TestRcReadout::Request(ReadInt16, ReadModeSeqW, count, Samples);
        request.firstSegment = first;
        request.segmentOffset = Samples;
        request.dataArraySize = static_cast<ViInt32>(codes.size() * sizeof(ViInt16));
        request.segDescArraySize = static_cast<ViInt32>(descriptors.size() * sizeof(MvSegmentDescriptor));
        MvDataDescriptor data{};
        ASSERT_EQ(VI_SUCCESS, MorvnD1_readData(handle, 1, &request, codes.data(), &data, descriptors.data()))
            << "from segment " << first;
        ASSERT_EQ(data.nbrReturnedSegments, count);
        for (ViInt32 j = 0; j < count; ++j) {
            const auto begin = codes.begin() + data.indexFirstPoint + j * Samples;
            EXPECT_EQ(std::vector<ViInt16>(begin, begin + Samples), records[static_cast<size_t>(first + j)])
                << "segment " << first + j << " of a sequence from segment " << first;
        }
    }
}

// The DDR2 engine's end waits for the COMM FPGA's link to DDR2: states that
// stay busy past the drain wait are reported for each bank as hardware
// assertions; a link that drains in time is not.
TEST(MorvnFRT3066Crate, ADdr2LinkStillBusyAfterItsDrainIsReportedPerBank)
{
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(VI_SUCCESS, MorvnD1_configMode(handle, 8, 0, 0));
    struct Case
    {
        uint32_t busyReads;
        std::vector<std::string> reported;
    };
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2, {"The data link to DDR2 bank A is still busy", "The data link to DDR2 bank B is still busy"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> reported;
        const UTlFunc::HWAssertObserver previous =
            UTlFunc::SetHWAssertObserver([&reported](const char*, const char*, int, const char* message) {
                reported.emplace_back(message);
            });
        crate.card.SetDdr2BusyReads(c.busyReads);
        ViInt32 kept = 0;
        EXPECT_EQ(VI_SUCCESS, TestGltCrate::AcquireOne(handle, Samples, &kept)) << c.busyReads;
        UTlFunc::SetHWAssertObserver(previous);
        EXPECT_EQ(reported, c.reported) << c.busyReads;
    }
}

} // namespace glt9066_crate

namespace glt9066_crate {

// Calibration type 9 stores the calibration into the second EEPROM from
// word 32 once the key is given; under the lock it stores nothing and says
// so: the board
// library's EEPROM read shows the block, whose board record starts with
// the 36-byte DDR2 record the library's caliber read gives, and type 7
// loads it again. The
// card's DDR2 controllers calibrate; its converters do not answer their
// offset and gain converters nor its TDC the sync measures, so those steps
// report the calibration failed, which still stores what it found.
TEST(MorvnFRT3066Crate, Type9StoresTheCalibrationTheBoardLibraryReadsOnlyWithTheKey)
{
    // A board record of ten words and one of five per channel.
    constexpr ViInt32 BlockWords = 20;
    constexpr uint32_t BlockByte = 4 * 32;
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    const ViSession handle = crate.Open("Cal=0,FPGAFLASH=7");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(MORVANE_ERROR_NO_ACCESS, MorvnD1_calibrateEx(handle, 9, 0, 0));
    for (uint32_t k = 0; k < 4 * BlockWords; ++k) {
        ASSERT_EQ(crate.card.Eeprom().Byte(BlockByte + k), 0xFF) << "under the lock, byte " << k;
    }
    EXPECT_EQ(MORVANE_ERROR_EEPROM2_DATA_INVALID, MorvnD1_calibrateEx(handle, 7, 0, 0));

    ViInt32 key = 0;
    Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
    EXPECT_EQ(MORVANE_ERROR_CALIBRATION_FAILED, MorvnD1_calibrateEx(handle, 9, 0, 0));
    EXPECT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(handle, 7, 0, 0));
    Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
    ASSERT_EQ(VI_SUCCESS, Morvn_closeAll());

    crate.card.InstallRom(*crate.vme.crate.Slot(3));
    const TestGltMap map(crate.vme);
    std::vector<ViUInt32> block(BlockWords);
    ASSERT_EQ(0, glt9066_eeprom_read(map.regs, BlockByte, block.data(), 4 * BlockWords));
    std::vector<ViUInt32> ddr2(9);
    ASSERT_EQ(0, glt9066_ddr2_eeprom_read_caliber(map.regs, ddr2.data()));
    EXPECT_EQ(block[0], 0xE0000001u);
    EXPECT_EQ(std::vector<ViUInt32>(block.begin(), block.begin() + 9), ddr2);
    EXPECT_EQ(block[10], 0xE0020001u);
    EXPECT_EQ(block[15], 0xE0020001u);
}

} // namespace glt9066_crate

namespace glt9066_crate {

// The calibration a module keeps in its second EEPROM is the module's when
// it is opened: the DDR2 delays that one opening stored there are the
// board's at the next opening, without a load request.
TEST(MorvnFRT3066Crate, AModuleOpensWithTheCalibrationItsEepromKeeps)
{
    // The serialized calibration from word 32: a board record of ten words
    // and one of five per channel.
    constexpr uint32_t BlockByte = 4 * 32;
    constexpr uint32_t BlockBytes = 4 * 20;
    const auto instrumentOf = [](ViSession handle) {
        return dynamic_cast<TRcInstr*>(DDrMgr()->GetUnlockedDDrP(static_cast<int32_t>(handle)));
    };
    const auto boardOf = [](const TRcInstr* instrument) {
        return instrument != nullptr ? dynamic_cast<TRcBoardGLT9066*>(instrument->GetMasterP()) : nullptr;
    };
    GEnCaliber stored;
    stored.GetDDR2Calibers()[0] = GEnMemoryDDR2Caliber(3, -2);
    stored.GetDDR2Calibers()[1] = GEnMemoryDDR2Caliber(-5, 7);
    std::vector<uint8_t> block;
    {
        TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
        TRcInstr* instrument = instrumentOf(crate.Open("Cal=0,FPGAFLASH=7"));
        TRcBoardGLT9066* board = boardOf(instrument);
        ASSERT_NE(nullptr, board);
        EXPECT_NE(stored.GetDDR2Calibers(), board->GetCaliber().GetDDR2Calibers());
        board->SetCaliber(stored);
        ViInt32 key = 0;
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
        const int32_t saved = board->SaveCaliberToEeprom2(instrument->GetBoardConf());
        Morvn_getVersion(MV_SAFETY_LOCK_DEFAULT_HANDLE, MV_SAFETY_LOCK_DEFAULT_ITEM, &key);
        ASSERT_EQ(0, saved);
        for (uint32_t k = 0; k < BlockBytes; ++k) {
            block.push_back(crate.card.Eeprom().Byte(BlockByte + k));
        }
    }
    TestGltCrate crate{"FRT3066", Serial, vmemodel::Glt9066Card::Mezzanine::Qw1066};
    for (uint32_t k = 0; k < BlockBytes; ++k) {
        crate.card.Eeprom().SetByte(BlockByte + k, block[k]);
    }
    TRcBoardGLT9066* board = boardOf(instrumentOf(crate.Open("Cal=0,FPGAFLASH=7")));
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(stored.GetDDR2Calibers(), board->GetCaliber().GetDDR2Calibers());
}

} // namespace glt9066_crate
