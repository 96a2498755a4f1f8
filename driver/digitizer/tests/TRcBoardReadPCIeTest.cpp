#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoardReadPCI.h"
#include "TRcBoardReadPCIe.h"
#include "TestDigitizerCntrl.h"
#include "TestRcBoard.h"
#include "TestRcReadout.h"
#include "TestZkbus3Module.h"

namespace {

// The reader of a simulated sync-bus-3 board over a memory of four
// segments; the board reports three acquired segments and fixed
// descriptors, and counts its reads.
class TRcBoardReadPCIeTest : public ::testing::Test
{
protected:
    TRcBoardReadPCIeTest()
        : rig(64, 4), reader(&module.board, &module.board.GetBoardDesc(), rig.list, rig.ini)
    {
        EXPECT_LE(module.Create().GetSeverity(), 1);
    }

    TestRcReadout rig;
    TestZkbus3Module module;
    TRcBoardReadPCIe reader;
};

// A simulated board's descriptors read as zero and succeed whatever the
// board reports; a cached one is not read again until it is invalidated.
TEST_F(TRcBoardReadPCIeTest, ASegmentsDescriptorIsReadOnceTillTheNextStart)
{
    module.board.descStatus = MORVANE_ERROR_IO_READ;
    TRcWformAddress& address = rig.wform;
    EXPECT_EQ(VI_SUCCESS, reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 2, address).GetCode());
    EXPECT_TRUE(address.Holds(2));
    EXPECT_EQ(0, address.m_startIndex);
    EXPECT_EQ(0.0, address.m_horPos);
    EXPECT_EQ(0U, address.m_timeStampLo);
    EXPECT_EQ(0U, address.m_timeStampHi);
    EXPECT_EQ(VI_SUCCESS, reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 2, address).GetCode());
    EXPECT_EQ(1, module.board.nbrDescStdReads);
    reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 3, address);
    EXPECT_EQ(2, module.board.nbrDescStdReads);
    address.Invalidate();
    reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 3, address);
    EXPECT_EQ(3, module.board.nbrDescStdReads);
}

// The arrays grow to the memory's segments and keep their size; a
// simulated board's entries are all zero.
TEST_F(TRcBoardReadPCIeTest, TheSequenceCacheHoldsTheMemorysSegments)
{
    TRcSqnceAddress& address = rig.sqnce;
    ASSERT_EQ(VI_SUCCESS, address.Reserve(2).GetCode());
    module.board.descStatus = MORVANE_ERROR_IO_READ;
    EXPECT_EQ(VI_SUCCESS, reader.ReadDescSeq(rig.setup, rig.stateMachine, 0, address).GetCode());
    EXPECT_EQ(4, address.GetCapacity());
    EXPECT_TRUE(address.IsValid());
    for (int32_t segment = 0; segment < 4; ++segment) {
        EXPECT_EQ(0, address.GetStartIndex(segment));
        EXPECT_EQ(0U, address.GetTimeStampHi(segment));
    }
    reader.ReadDescSeq(rig.setup, rig.stateMachine, 0, address);
    EXPECT_EQ(1, module.board.nbrDescSeqReads);
}

TEST_F(TRcBoardReadPCIeTest, AcquiredSegmentsComeFromTheBoardOnlyWhileRunningOrAfterAStop)
{
    TRcInstrStateMachine& machine = rig.stateMachine;
    int32_t count = 0;
    machine.AcqStart();
    reader.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, &count);
    EXPECT_EQ(3, count);
    machine.Done();
    EXPECT_EQ(VI_SUCCESS, reader.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, &count).GetCode());
    EXPECT_EQ(4, count);
    EXPECT_EQ(1, module.board.nbrCountReads);
    machine.AcqStart();
    machine.AcqStop();
    int64_t triggers = 0;
    EXPECT_EQ(VI_SUCCESS, reader.GetActualNbrTriggers(rig.setup, machine, rig.chanDesc, &triggers).GetCode());
    EXPECT_EQ(3, triggers);
    EXPECT_EQ(2, module.board.nbrCountReads);
    EXPECT_EQ(VI_SUCCESS, reader.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, nullptr).GetCode());
}

// The image size is the board's for the sample type; a sequence moves the
// segments' images in 32-bit words from the caller's array, which the data
// pointer names; without image nothing moves.
TEST_F(TRcBoardReadPCIeTest, SequencesMoveWholeImagesThroughTheBoard)
{
    module.board.imageSamples = 100;
    struct Case
    {
        MvReadType type;
        uint32_t segments;
        uint32_t words;
    };
    const Case cases[] = {{ReadInt8, 1, 25}, {ReadInt8, 3, 75}, {ReadInt16, 3, 150}, {ReadInt32, 2, 200}};
    std::vector<int8_t> data(4096);
    for (const Case& c : cases) {
        EXPECT_EQ(100 * TRcBoardRead::GetBytesPerSample(c.type),
                  reader.GetNbrBytesInSegmentImage(rig.setup, rig.chanDesc, ReadModeSeqW, c.type));
        int8_t* dataPointer = nullptr;
        EXPECT_EQ(VI_SUCCESS,
                  reader
                      .ReadMultiSegment(rig.setup, rig.stateMachine, rig.chanDesc, rig.params.chanConf,
                                        ReadModeSeqW, c.type, 5, 1, c.segments, rig.sqnce, data.data(),
                                        static_cast<uint32_t>(data.size()), &dataPointer, rig.timer)
                      .GetCode());
        EXPECT_EQ(module.board.lastRead.nbrWords, c.words) << c.type << " " << c.segments;
        EXPECT_EQ(module.board.lastRead.segment, 1);
        EXPECT_EQ(module.board.lastRead.flags, 5);
        EXPECT_EQ(module.board.lastRead.buffer, data.data());
        EXPECT_EQ(dataPointer, data.data());
    }
    module.board.imageSamples = 0;
    int8_t* dataPointer = nullptr;
    EXPECT_EQ(MORVANE_ERROR_NO_DATA,
              reader
                  .ReadMultiSegment(rig.setup, rig.stateMachine, rig.chanDesc, rig.params.chanConf,
                                    ReadModeSeqW, ReadInt8, 0, 0, 2, rig.sqnce, data.data(),
                                    static_cast<uint32_t>(data.size()), &dataPointer, rig.timer)
                  .GetCode());
}

// One segment goes to the board with the cached start index, the first
// sample and the count clipped to 32 bits and the channel's data bits.
TEST_F(TRcBoardReadPCIeTest, ASegmentGoesToTheBoardClipped)
{
    std::vector<int8_t> data(256);
    rig.wform.m_startIndex = 77;
    module.board.readStatus = MORVANE_ERROR_IO_READ;
    int8_t* dataPointer = nullptr;
    EXPECT_EQ(MORVANE_ERROR_IO_READ,
              reader
                  .ReadSingleSegment(rig.setup, rig.stateMachine, rig.chanDesc, rig.params.chanConf,
                                     ReadModeStdW, ReadInt8, 3, 2, int64_t{1} << 40, 16, rig.wform,
                                     data.data(), static_cast<uint32_t>(data.size()), &dataPointer, rig.timer)
                  .GetCode());
    EXPECT_EQ(module.board.lastRead.segment, 2);
    EXPECT_EQ(module.board.lastRead.firstSample, static_cast<uint32_t>(INT32_MAX));
    EXPECT_EQ(module.board.lastRead.nbrSamples, 16);
    EXPECT_EQ(module.board.lastRead.segmentAddress, 77);
    EXPECT_EQ(module.board.lastRead.nbrDataBits, rig.chanDesc.GetNbrOfDataBits());
    EXPECT_EQ(dataPointer, data.data());
}

// A digitizer controller that reports three acquired segments.
class ThreeSegmentsDigitizer : public TestDigitizerCntrl
{
public:
    using TestDigitizerCntrl::TestDigitizerCntrl;

    int32_t ReadNbrAcquiredSegments(bool, bool) override { return 3; }
};

// The PCI and PCIe readers count alike on random acquisition states: both
// ask their board under the same rule, the configured count otherwise.
TEST_F(TRcBoardReadPCIeTest, CountsAgreeWithThePCIReaderOnRandomStates)
{
    TestRcBoard pciBoard(0);
    ThreeSegmentsDigitizer digitizer(*rig.desc, rig.chanDesc, 0);
    TRcBoardReadPCI pci(&pciBoard.GetDevice(), &pciBoard, rig.desc.get(), &digitizer, rig.list, rig.ini);
    std::mt19937 random(57);
    for (int32_t round = 0; round < 64; ++round) {
        TRcInstrStateMachine& machine = rig.stateMachine;
        machine.Init();
        const uint32_t draw = random();
        if ((draw & 1) != 0) {
            machine.AcqStart();
        }
        if ((draw & 2) != 0) {
            machine.AcqStop();
        }
        if ((draw & 4) != 0) {
            machine.Done();
        }
        machine.SetDataReady((draw & 8) != 0);
        int32_t fromPci = -1;
        int32_t fromPcie = -2;
        pci.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, &fromPci);
        reader.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, &fromPcie);
        EXPECT_EQ(fromPci, fromPcie) << draw;
    }
}

} // namespace
