#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MvStatusCodes.h"
#include "TRcBoardReadPCI.h"
#include "TestDigitizerCntrl.h"
#include "TestRcBoard.h"
#include "TestRcReadout.h"

namespace {

// A digitizer controller that reports fixed descriptors, counts its reads
// and answers what the test says.
class RcCountingDigitizer : public TestDigitizerCntrl
{
public:
    using TestDigitizerCntrl::TestDigitizerCntrl;

    DDrStatus ReadDescStd(int32_t, bool, const TRcInstrStateMachine&, int32_t, int64_t* start,
                          double* position, int32_t* stampLo, int32_t* stampHi) override
    {
        ++descriptorReads;
        *start = 5;
        *position = 1.5;
        *stampLo = 7;
        *stampHi = 9;
        return answer;
    }
    DDrStatus ReadDescSeq(DDrDevice*, int32_t count, bool, const TRcInstrStateMachine&, int32_t,
                          int64_t* starts, double*, int32_t*, int32_t*) override
    {
        ++descriptorReads;
        for (int32_t i = 0; i < count; ++i) {
            starts[i] = 3;
        }
        return answer;
    }
    int32_t NbrBytesInSegmentImage(int32_t type) const override { return imageScale * (type + 1); }
    int32_t ReadNbrAcquiredSegments(bool, bool) override
    {
        ++countReads;
        return 3;
    }

    DDrStatus answer;
    int32_t imageScale = 256;
    int32_t descriptorReads = 0;
    int32_t countReads = 0;
};

// The reader of a simulated board over a memory of four segments.
class TRcBoardReadPCITest : public ::testing::Test
{
protected:
    TRcBoardReadPCITest()
        : rig(64, 4), board(0), digitizer(*rig.desc, rig.chanDesc, 0),
          reader(&board.GetDevice(), &board, rig.desc.get(), &digitizer, rig.list, rig.ini)
    {}

    TestRcReadout rig;
    TestRcBoard board;
    RcCountingDigitizer digitizer;
    TRcBoardReadPCI reader;
};

TEST_F(TRcBoardReadPCITest, ASegmentsDescriptorIsReadOnceTillTheNextStart)
{
    // A simulated board's descriptors read as zero and succeed whatever the
    // controller reports.
    digitizer.answer = MORVANE_ERROR_IO_READ;
    TRcWformAddress& address = rig.wform;
    EXPECT_EQ(0, reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 2, address).GetCode());
    EXPECT_TRUE(address.Holds(2));
    EXPECT_EQ(0, address.m_startIndex);
    EXPECT_EQ(0.0, address.m_horPos);
    EXPECT_EQ(0U, address.m_timeStampHi);
    EXPECT_EQ(0, reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 2, address).GetCode());
    EXPECT_EQ(1, digitizer.descriptorReads);
    reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 3, address);
    EXPECT_EQ(2, digitizer.descriptorReads);
    address.Invalidate();
    reader.ReadDescStd(rig.setup, rig.stateMachine, 0, 3, address);
    EXPECT_EQ(3, digitizer.descriptorReads);
}

// The cache fill that every board reader shares, on a board that is not
// simulated.
class RcCacheFill : public TRcBoardReadPCI
{
public:
    using TRcBoardRead::CachedDescStd;
    using TRcBoardRead::DescStdReader;
    using TRcBoardReadPCI::TRcBoardReadPCI;
};

// A controller's descriptor read of one segment, which writes its outputs
// whatever it answers.
struct RcSegmentDescriptor
{
    DDrStatus operator()(bool, int64_t* start, double* position, uint32_t* stampLo, uint32_t* stampHi) const
    {
        ++reads;
        *start = 100 + segment;
        *position = segment + 0.5;
        *stampLo = static_cast<uint32_t>(10 + segment);
        *stampHi = static_cast<uint32_t>(20 + segment);
        return answer;
    }

    int32_t segment;
    DDrStatus answer;
    int32_t& reads;
};

// The cache that held another segment must not go on claiming it with what
// a failed read left in it.
TEST_F(TRcBoardReadPCITest, AFailedDescriptorReadLeavesTheCacheInvalid)
{
    TRcWformAddress& address = rig.wform;
    int32_t reads = 0;
    const RcSegmentDescriptor second{2, DDrStatus(), reads};
    const RcSegmentDescriptor third{3, MORVANE_ERROR_IO_READ, reads};
    ASSERT_EQ(0, RcCacheFill::CachedDescStd(rig.setup, 2, address, false, RcCacheFill::DescStdReader(second))
                     .GetCode());
    ASSERT_TRUE(address.Holds(2));
    EXPECT_EQ(MORVANE_ERROR_IO_READ,
              RcCacheFill::CachedDescStd(rig.setup, 3, address, false, RcCacheFill::DescStdReader(third))
                  .GetCode());
    EXPECT_FALSE(address.Holds(2));
    EXPECT_FALSE(address.Holds(3));
    // Segment 2 is asked for again and comes back as it is.
    ASSERT_EQ(0, RcCacheFill::CachedDescStd(rig.setup, 2, address, false, RcCacheFill::DescStdReader(second))
                     .GetCode());
    EXPECT_EQ(3, reads);
    EXPECT_EQ(102, address.m_startIndex);
    EXPECT_EQ(2.5, address.m_horPos);
    EXPECT_EQ(12U, address.m_timeStampLo);
    EXPECT_EQ(22U, address.m_timeStampHi);
}

TEST_F(TRcBoardReadPCITest, TheSequenceCacheHoldsTheMemorysSegments)
{
    TRcSqnceAddress& address = rig.sqnce;
    ASSERT_EQ(0, address.Reserve(2).GetCode());
    EXPECT_EQ(0, reader.ReadDescSeq(rig.setup, rig.stateMachine, 0, address).GetCode());
    EXPECT_EQ(4, address.GetCapacity());
    EXPECT_TRUE(address.IsValid());
    EXPECT_EQ(0, address.GetStartIndex(3));
    reader.ReadDescSeq(rig.setup, rig.stateMachine, 0, address);
    EXPECT_EQ(1, digitizer.descriptorReads);
}

TEST_F(TRcBoardReadPCITest, AcquiredSegmentsComeFromTheBoardOnlyWhileRunningOrAfterAStop)
{
    TRcInstrStateMachine& machine = rig.stateMachine;
    int32_t count = 0;
    machine.AcqStart();
    reader.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, &count);
    EXPECT_EQ(3, count);
    machine.Done();
    reader.GetNbrAcquiredSegments(rig.setup, machine, rig.chanDesc, &count);
    EXPECT_EQ(4, count);
    EXPECT_EQ(1, digitizer.countReads);
    machine.AcqStart();
    machine.AcqStop();
    int64_t triggers = 0;
    EXPECT_EQ(0, reader.GetActualNbrTriggers(rig.setup, machine, rig.chanDesc, &triggers).GetCode());
    EXPECT_EQ(3, triggers);
    EXPECT_EQ(2, digitizer.countReads);
}

TEST_F(TRcBoardReadPCITest, ImagesAndSampleTypesFollowTheController)
{
    EXPECT_EQ(512, reader.GetNbrBytesInSegmentImage(rig.setup, rig.chanDesc, ReadModeSeqW, ReadInt16));
    EXPECT_EQ(ReadInt8, reader.GetNativeSampleType(rig.setup, rig.chanDesc, ReadModeStdW));
    EXPECT_EQ(1, TRcBoardRead::GetBytesPerSample(ReadInt8));
    EXPECT_EQ(4, TRcBoardRead::GetBytesPerSample(ReadInt32));
    EXPECT_EQ(8, TRcBoardRead::GetBytesPerSample(7));
}

// A controller without a segment image (none, or none answering) moves
// nothing and says so.
TEST_F(TRcBoardReadPCITest, ASequenceWithoutSegmentImageHasNoData)
{
    std::vector<int8_t> data(1024);
    for (const int32_t scale : {0, -1}) {
        digitizer.imageScale = scale;
        int8_t* dataPointer = nullptr;
        EXPECT_EQ(MORVANE_ERROR_NO_DATA,
                  reader
                      .ReadMultiSegment(rig.setup, rig.stateMachine, rig.chanDesc, rig.params.chanConf,
                                        ReadModeSeqW, ReadInt8, 0, 0, 2, rig.sqnce, data.data(),
                                        static_cast<uint32_t>(data.size()), &dataPointer, rig.timer)
                      .GetCode())
            << scale;
    }
}

} // namespace
