#include <gtest/gtest.h>

#include "DTmHit.h"
#include "DTmRamp.h"
#include "DTmSimulatedBoardTest.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"

#include <ios>
#include <new>
#include <vector>

namespace {

TEST_F(DTmSimulatedBoardTest, JR596FullMemoryOfRampsAroundTheStopsMean)
{
    Make("JR596");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.startCountFlag = 1;
    parameters.timingEnable = 0x1FFF;
    Acquire(parameters);
    std::vector<DTmRamp> ramps(512 * 13);
    auto count = static_cast<uint32_t>(ramps.size());
    ASSERT_EQ(board->ReadRamps(ramps.data(), &count).GetCode(), 0);
    ASSERT_EQ(count, 512u * 13);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t channel = k % 13;
        ASSERT_EQ(ramps[k].GetChannel(), channel) << k;
        if (channel != 0) {
            // 500 ns in 5 ns periods, with the start jitter of up to 5 ns.
            ASSERT_NEAR(ramps[k].coarse, 100, 2) << k;
        }
    }
}

// A memory of 8 MiB switched on size would hold 299593 events, whose
// 8388608 bytes the 23-bit size reads as none: the module makes one fewer.
TEST_F(DTmSimulatedBoardTest, JR576FullMemoryReadsItsHits)
{
    Make("JR576");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.switchEnable = 4;
    parameters.sizeMemory = 8388608;
    parameters.timingEnable = 0x1FFF;
    Acquire(parameters);
    std::vector<DTmHit> hits(299593 * 7 + 1);
    auto count = static_cast<uint32_t>(hits.size());
    ASSERT_EQ(board->ReadHits(hits.data(), &count).GetCode(), 0);
    ASSERT_EQ(count, 299592u * 7 + 1);
    EXPECT_EQ(hits[count - 1].word, 0xF0000002u);
    EXPECT_EQ(hits[7 * 1000 + 6].GetInput(), 6u);
}

// The simulated module makes an acquisition's data at its end: when that
// finds no memory, the acquisition goes on, so the next status poll ends it
// with its own data, not with the group count and the ramps of the one
// before taken for its end.
TEST_F(DTmSimulatedBoardTest, JR596EndThatRunsOutOfMemoryEndsAtTheNextPollWithItsOwnData)
{
    Make("JR596");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.timingEnable = 0x1FFF;
    Acquire(parameters);
    std::vector<DTmRamp> ramps(512 * 13);
    auto count = static_cast<uint32_t>(ramps.size());
    ASSERT_EQ(board->ReadRamps(ramps.data(), &count).GetCode(), 0);
    ASSERT_EQ(count, 13u);

    // The full memory needs a buffer of 512 groups.
    parameters.startCountFlag = 1;
    ASSERT_EQ(board->Prepare(parameters).GetCode(), 0);
    ASSERT_EQ(board->Start().GetCode(), 0);
    ASSERT_EQ(board->Rearm().GetCode(), 0);
    {
        const failing_allocations::AllocationCeiling ceiling(4096);
        try {
            EXPECT_NE(board->WaitForEndOfAcq(nullptr, nullptr, 1000).GetCode(), 0);
        } catch (const std::bad_alloc&) {
        }
    }
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateArmed;
    ASSERT_EQ(board->TestForEndOfAcq(&state).GetCode(), 0);
    EXPECT_EQ(state, DTmBoardTDC::StateStarted);
    count = static_cast<uint32_t>(ramps.size());
    ASSERT_EQ(board->ReadRamps(ramps.data(), &count).GetCode(), 0);
    EXPECT_EQ(count, 512u * 13);
}

// A single-shot lock that runs out of memory leaves the module unlocked:
// the board takes its lock flag from the status word at every status
// read, and the simulated module showed the lock there though the write
// that asked for it failed to be stored.
TEST_F(DTmSimulatedBoardTest, ALockThatRunsOutOfMemoryLeavesTheModuleUnlocked)
{
    Make("JR596");
    ASSERT_EQ(board->Prepare(DTmParametersTDC::MakeDefault()).GetCode(), 0);
    DDrStatus lock;
    const auto locked = [&] {
        MvAcqStatus state{};
        bool flag = false;
        EXPECT_EQ(board->GetAcqState(&state, &flag).GetCode(), 0);
        return flag;
    };
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            lock = DDrStatus(MORVANE_ERROR_OUT_OF_MEMORY);
            lock = board->AcqLock();
        },
        [&](long number) {
            if (lock.GetCode() != 0) {
                EXPECT_FALSE(locked()) << "allocation " << number << ": " << std::hex << lock.GetCode();
            } else {
                EXPECT_EQ(board->AcqUnlock().GetCode(), 0);
            }
        });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(lock.GetCode(), 0);
    EXPECT_TRUE(locked());
}

} // namespace
