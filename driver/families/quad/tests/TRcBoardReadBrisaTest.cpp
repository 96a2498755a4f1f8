#include "BrisaAveragerInstrument.h"
#include "BrisaRig.h"
#include "TRcAcqSetup.h"
#include "TRcInstrSetup.h"
#include "MvStatusCodes.h"
#include "TRcAveragerCntrlBrisa.h"
#include "TRcBoardReadBrisa.h"
#include "TRcBoardReadOptions.h"
#include "TRcAveragerSetupBrisa.h"
#include "TestRcReadout.h"
#include "TestZkbus3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace brisa_board_read_test {

// The read-out of a Brisa board whose firmware and averager control sit on
// the recording device (the indirect data register answers a ramp 1, 2,
// 3 ...), over a simulated sync-bus-3 board and a digitizer setup.
class BoardReadBrisa : public BrisaRig
{
protected:
    BoardReadBrisa()
        : averager(&device.GetControl(), &firmware), rig(64, 4),
          reader(&module.board, &firmware, &averager, nullptr, &module.board.GetBoardDesc(), rig.list,
                 rig.ini)
    {
        EXPECT_LE(module.Create().GetSeverity(), 1);
        std::vector<uint32_t> ramp(4096);
        for (size_t index = 0; index < ramp.size(); ++index) {
            ramp[index] = static_cast<uint32_t>(index + 1);
        }
        device.Script(0x8000, ramp);
    }

    // The words of the last block read on the trace, 0 when none.
    uint32_t WordsRead()
    {
        uint32_t words = 0;
        for (const std::string& line : device.TakeTrace()) {
            unsigned address = 0;
            unsigned count = 0;
            if (std::sscanf(line.c_str(), "read %X %u", &address, &count) == 2 && address == 0x8000) {
                words = count;
            }
        }
        return words;
    }
    DDrStatus Average(int8_t* data, int64_t bytes, int64_t firstSample, int64_t samples, int8_t** first,
                      MvReadType type = ReadInt32)
    {
        return reader.ReadAverage(rig.setup, rig.stateMachine, rig.chanDesc, rig.params.chanConf, 2, type, 0,
                                  0, firstSample, samples, data, bytes, first, &rig.timer);
    }

    TRcAveragerCntrlBrisa averager;
    TestRcReadout rig;
    TestZkbus3Module module;
    TRcBoardReadBrisa reader;
};

// Averaged sums start at an 8-byte boundary of the array; an odd first
// sample leads by 4 bytes; whole 8-byte words move.
TEST_F(BoardReadBrisa, AveragedBlocksAlignmentAndWordCounts)
{
    struct Case
    {
        size_t offset;
        int64_t firstSample;
        int64_t samples;
        uint32_t words;
        ptrdiff_t firstAt;
    };
    const Case cases[] = {
        {0, 0, 8, 8, 0}, {0, 0, 7, 8, 0}, {0, 1, 8, 10, 4}, {0, 1, 7, 8, 4},
        {4, 0, 8, 8, 4}, {4, 1, 7, 8, 8}, {4, 1, 8, 10, 8}, {0, 3, 1, 2, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> storage(64, 0);
        auto* array = reinterpret_cast<int8_t*>(storage.data()) + c.offset;
        const int64_t bytes = 8 + c.samples * 4 + 16;
        int8_t* first = nullptr;
        device.TakeTrace();
        EXPECT_EQ(Average(array, bytes, c.firstSample, c.samples, &first).GetCode(), VI_SUCCESS);
        EXPECT_EQ(WordsRead(), c.words) << c.offset << " " << c.firstSample << " " << c.samples;
        EXPECT_EQ(first - array, c.firstAt) << c.offset << " " << c.firstSample << " " << c.samples;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first - (c.firstSample % 2) * 4) % 8, 0u);
    }
}

// An array at 4 mod 8, an odd first sample and an even count: the whole
// words end 4 bytes past the "8 + samples x 4" the caller reserved. The
// transfer goes through a scratch buffer and nothing past the array
// changes; the samples are those of the direct transfer.
TEST_F(BoardReadBrisa, ABlockNeverWritesPastTheCallersArray)
{
    for (const int64_t samples : {2, 4, 8, 64}) {
        std::vector<uint64_t> storage(64, 0xEEEEEEEEEEEEEEEEull);
        auto* array = reinterpret_cast<int8_t*>(storage.data()) + 4;
        const int64_t bytes = 8 + samples * 4;
        int8_t* first = nullptr;
        device.Script(0x8000, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                               29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                               47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64,
                               65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80});
        EXPECT_EQ(Average(array, bytes, 1, samples, &first).GetCode(), VI_SUCCESS) << samples;
        const auto* end = reinterpret_cast<const uint8_t*>(array) + bytes;
        const auto* storageEnd = reinterpret_cast<const uint8_t*>(storage.data() + storage.size());
        EXPECT_TRUE(std::all_of(end, storageEnd, [](uint8_t byte) { return byte == 0xEE; })) << samples;
        ASSERT_EQ(first - array, 8);
        for (int64_t sample = 0; sample < samples; ++sample) {
            uint32_t value = 0;
            std::memcpy(&value, first + 4 * sample, 4);
            EXPECT_EQ(value, static_cast<uint32_t>(12 + sample)) << samples << " " << sample;
        }
    }
}

// A block the module refused, its selection (the first request) or its
// words (the second), leaves the caller's array as it was, whether the
// words would have come straight into it or through the scratch buffer
// that takes the rounding up the array has no room for.
TEST_F(BoardReadBrisa, ARefusedBlockLeavesTheCallersArray)
{
    constexpr int64_t Samples = 8;
    constexpr uint8_t Untouched = 0x5A;
    struct Case
    {
        size_t offset;
        int64_t bytes;
        uint32_t refused;
    };
    const Case cases[] = {
        {0, 256, 0},
        {0, 256, 1},
        {4, 8 + Samples * 4, 0},
        {4, 8 + Samples * 4, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint64_t> storage(64);
        auto* array = reinterpret_cast<int8_t*>(storage.data()) + c.offset;
        std::fill_n(reinterpret_cast<uint8_t*>(array), c.bytes, Untouched);
        int8_t* first = nullptr;
        device.FailRequest(c.refused, MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(Average(array, c.bytes, 1, Samples, &first).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF)
            << c.offset << " " << c.refused;
        const auto* bytes = reinterpret_cast<const uint8_t*>(array);
        EXPECT_EQ(std::count(bytes, bytes + c.bytes, Untouched), c.bytes) << c.offset << " " << c.refused;
    }
}

// A block whose requested samples do not fit the array is refused without
// access; so are a missing array and one not 32-bit aligned.
TEST_F(BoardReadBrisa, ArraysThatCannotHoldTheBlock)
{
    std::vector<uint64_t> storage(64, 0);
    auto* array = reinterpret_cast<int8_t*>(storage.data());
    int8_t* first = nullptr;
    struct Case
    {
        int8_t* data;
        int64_t bytes;
        int32_t code;
    };
    const Case cases[] = {
        {array + 4, 4 + 4 * 8 - 1, MORVANE_ERROR_BUFFER_OVERFLOW},
        {array, -1, MORVANE_ERROR_DATA_ARRAY},
        {nullptr, 64, MORVANE_ERROR_DATA_ARRAY},
        {array + 2, 64, MORVANE_ERROR_BUFFER_NOT_32BITS_ALIGNED},
    };
    for (const Case& c : cases) {
        device.TakeTrace();
        EXPECT_EQ(Average(c.data, c.bytes, 1, 8, &first).GetCode(), c.code) << c.bytes;
        EXPECT_EQ(WordsRead(), 0u);
    }
}

// Each block takes one read type and reads its own buffer.
TEST_F(BoardReadBrisa, ReadTypesAndBuffersOfTheBlocks)
{
    std::vector<uint64_t> storage(64, 0);
    auto* array = reinterpret_cast<int8_t*>(storage.data());
    int8_t* first = nullptr;
    using Read = DDrStatus (TRcBoardReadBrisa::*)(const TRcInstrSetup&, const TRcInstrStateMachine&,
                                                  const TRcChanDesc&, const TRcChanConf&, MvReadDataMode,
                                                  MvReadType, int32_t, int32_t, int64_t, int64_t, void*,
                                                  int64_t, int8_t**, TRcReadDataTimer*);
    struct Case
    {
        Read read;
        MvReadDataMode mode;
        MvReadType type;
        int32_t code;
        const char* buffer;
    };
    const Case cases[] = {
        {&TRcBoardReadBrisa::ReadAverage, 2, ReadInt32, VI_SUCCESS, "000000FF"},
        {&TRcBoardReadBrisa::ReadAverage, 2, ReadInt16, MORVANE_ERROR_DATATYPE, ""},
        {&TRcBoardReadBrisa::ReadPtdcHistogram, 9, ReadInt32, VI_SUCCESS, "00000020"},
        {&TRcBoardReadBrisa::ReadPtdcHistogram, 9, ReadInt8, MORVANE_ERROR_DATATYPE, ""},
        {&TRcBoardReadBrisa::ReadAvgPreAccum, 0, ReadInt16, VI_SUCCESS, "00000022"},
        {&TRcBoardReadBrisa::ReadAvgPreAccum, 0, ReadInt32, MORVANE_ERROR_DATATYPE, ""},
        {&TRcBoardReadBrisa::ReadPtdcLastTrace, 0, ReadInt8, VI_SUCCESS, "00000022"},
        {&TRcBoardReadBrisa::ReadPtdcLastTrace, 0, ReadInt16, MORVANE_ERROR_DATATYPE, ""},
    };
    for (const Case& c : cases) {
        device.TakeTrace();
        EXPECT_EQ((reader.*c.read)(rig.setup, rig.stateMachine, rig.chanDesc, rig.params.chanConf, c.mode,
                                   c.type, 0, 0, 0, 8, array, 256, &first, &rig.timer)
                      .GetCode(),
                  c.code)
            << c.mode << " " << c.type;
        EXPECT_EQ(TestTraceDevice::WrittenTo(device.TakeTrace(), Address(TRcFpgaFirmwareBrisa::IndBufId)),
                  c.buffer)
            << c.mode << " " << c.type;
    }
}

// The modes of a Brisa instrument's setup, loaded.
class BoardReadBrisaModes : public BoardReadBrisa, public BrisaAveragerInstrument
{
protected:
    BoardReadBrisaModes()
    {
        TRcAveragerSetupBrisa::SetFirmwareMemoryHook(
            [](const TRcBoard&, const TRcDescBoardA::AcqMode&) { return uint64_t{1} << 20; });
        CreateSetup();
    }
    ~BoardReadBrisaModes() override { TRcAveragerSetupBrisa::SetFirmwareMemoryHook(nullptr); }

    void LoadMode(int32_t mode)
    {
        setupList.SetAttrLong(0, "mode", mode, false);
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyNow;
        EXPECT_EQ(setup->Update(false, false, false, apply).GetCode() & 0x80000000, 0);
        setup->SaveSetup();
        ASSERT_EQ(setup->GetAcqSetup().GetAcqMode(UTlVar::Status::Saved), mode);
    }
};

TEST_F(BoardReadBrisaModes, NativeSampleTypesByModeAndReadMode)
{
    struct Case
    {
        int32_t mode;
        MvReadDataMode readMode;
        MvReadType type;
    };
    const Case cases[] = {{2, 0, ReadInt16}, {2, 2, ReadInt32}, {2, 9, ReadInt8}, {5, 0, ReadInt8},
                          {5, 9, ReadInt32}, {5, 2, ReadInt8},  {0, 2, ReadInt8}, {0, 0, ReadInt8}};
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(LoadMode(c.mode));
        EXPECT_EQ(reader.GetNativeSampleType(*setup, rig.chanDesc, c.readMode), c.type)
            << c.mode << " " << c.readMode;
    }
}

// Outside the digitizer mode the counts come from the averager control,
// the image from the averager setup's samples.
TEST_F(BoardReadBrisaModes, AveragerModeCountsAndImages)
{
    ASSERT_NO_FATAL_FAILURE(LoadMode(2));
    int32_t triggers = 0;
    EXPECT_EQ(reader.GetNbrTriggersInSeg(2, *setup, rig.stateMachine, rig.chanDesc, &triggers).GetCode(),
              VI_SUCCESS);
    const TRcAveragerSetupBrisa& averagerSetup = *setup->GetSetupOfAveragerBrisa();
    EXPECT_EQ(reader.GetNbrBytesInSegmentImage(*setup, rig.chanDesc, 2, ReadInt32),
              averagerSetup.GetMemSamples(UTlVar::Status::Saved) * 4);
    EXPECT_EQ(reader.GetNbrBytesInSegmentImage(*setup, rig.chanDesc, 0, ReadInt16),
              averagerSetup.GetMemSamples(UTlVar::Status::Saved) * 2);
    int32_t segments = -1;
    EXPECT_EQ(reader.GetNbrAcquiredSegments(*setup, rig.stateMachine, rig.chanDesc, &segments).GetCode(),
              VI_SUCCESS);
    EXPECT_GE(segments, 0);
    EXPECT_EQ(module.board.nbrCountReads, 0) << "the board is not asked";
}

// After a stop the counts come from where the averager stopped. When the
// module does not answer that read, the counts are not known: the failure
// is reported and the caller's value stays as it was, instead of a count
// worked out from positions never read passing as success.
TEST_F(BoardReadBrisaModes, AFailedStopPositionReadIsReportedAndGivesNoCount)
{
    ASSERT_NO_FATAL_FAILURE(LoadMode(2));
    rig.stateMachine.AcqStart();
    rig.stateMachine.AcqStop();
    ASSERT_TRUE(rig.stateMachine.IsStoppedByUser());
    struct Case
    {
        const char* name;
        std::function<DDrStatus(int32_t*)> count;
    };
    const Case cases[] = {
        {"triggers in segment",
         [&](int32_t* count) {
             return reader.GetNbrTriggersInSeg(0, *setup, rig.stateMachine, rig.chanDesc, count);
         }},
        {"acquired segments",
         [&](int32_t* count) {
             return reader.GetNbrAcquiredSegments(*setup, rig.stateMachine, rig.chanDesc, count);
         }},
    };
    for (const Case& c : cases) {
        averager.InvalidateStopPos();
        device.FailRequest(0, MORVANE_ERROR_IO_READ);
        int32_t count = -7;
        EXPECT_EQ(c.count(&count).GetCode(), MORVANE_ERROR_IO_READ) << c.name;
        EXPECT_EQ(count, -7) << c.name;
        // Once the module answers again the count is read as usual.
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurSeg), {0});
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurCycle), {0});
        device.Script(Address(TRcFpgaFirmwareBrisa::AnCurAcq), {3});
        EXPECT_EQ(c.count(&count).GetCode(), VI_SUCCESS) << c.name;
        EXPECT_NE(count, -7) << c.name;
    }
}

// The read options: the flags, the device's DMA permission and the
// firmware's indirect data register.
TEST_F(BoardReadBrisa, ReadOptions)
{
    const TRcBoardReadOptions options = reader.MakeReadOptions(0x42);
    EXPECT_EQ(options.readFlags, 0x42);
    EXPECT_EQ(options.portAddress, 0x8000u);
    DDrDevice::DMALimitType limit = DDrDevice::DMANever;
    DDrDevice::DMATransferSize size = 0;
    module.board.GetDevice().GetDMAPermission(&limit, &size);
    EXPECT_EQ(options.dmaLimit, limit);
    EXPECT_EQ(options.dmaTransferSize, size);
    EXPECT_FALSE(options.noFirstPointCompensation);
}

// In the digitizer mode the counts are the PCIe reader's: one trigger a
// segment.
TEST_F(BoardReadBrisa, DigitizerModeCounts)
{
    int32_t triggers = 0;
    EXPECT_EQ(reader.GetNbrTriggersInSeg(2, rig.setup, rig.stateMachine, rig.chanDesc, &triggers).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(triggers, 1);
    rig.stateMachine.AcqStart();
    int32_t segments = 0;
    EXPECT_EQ(reader.GetNbrAcquiredSegments(rig.setup, rig.stateMachine, rig.chanDesc, &segments).GetCode(),
              VI_SUCCESS);
    EXPECT_EQ(segments, module.board.acquiredSegments);
}

// Without a TOR166 the last trace's time stamp of a simulated board still
// reads as zeros, once per segment.
TEST_F(BoardReadBrisa, LastTraceDescriptorOfASimulatedBoard)
{
    TRcWformAddress& address = rig.wform;
    address.m_startIndex = 55;
    address.m_timeStampHi = 9;
    EXPECT_EQ(reader.ReadDescPtdcLastTrace(rig.setup, rig.stateMachine, 0, 3, address).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(address.Holds(3));
    EXPECT_EQ(address.m_startIndex, 0);
    EXPECT_EQ(address.m_timeStampHi, 0u);
    address.m_timeStampHi = 9;
    EXPECT_EQ(reader.ReadDescPtdcLastTrace(rig.setup, rig.stateMachine, 0, 3, address).GetCode(), VI_SUCCESS);
    EXPECT_EQ(address.m_timeStampHi, 9u) << "read once";
}

} // namespace brisa_board_read_test
