#include "IS_Status.h"
#include "IS_WaveformProducerConsumerStd.h"
#include "IS_WaveformProducerMasterConsumer.h"
#include "Z_FatalException.h"

#include <gtest/gtest.h>

#include <limits>

using Pool = IS_WaveformProducerConsumerBase;

TEST(IS_WaveformProducerConsumerStd, TheProducerOverwritesTheLatestBlockWhileAReaderHoldsTheOther)
{
    IS_WaveformProducerConsumerStd pool(QStringLiteral("7"));
    EXPECT_EQ(-1, pool.AcquireForWrite());
    pool.Enable();
    ASSERT_EQ(0, pool.AcquireForWrite());
    pool.Publish(0);
    EXPECT_TRUE(pool.IsCurrentBlockFilled());
    ASSERT_EQ(0, pool.AcquireForRead(false));
    ASSERT_EQ(1, pool.AcquireForWrite());
    pool.Publish(1);
    EXPECT_EQ(Pool::InUse, pool.StateOf(0));
    EXPECT_EQ(1, pool.AcquireForWrite());
    EXPECT_EQ(-1, pool.AcquireForRead(false));
    pool.Publish(1);
    // The latest block can be read any number of times.
    ASSERT_EQ(1, pool.AcquireForRead(true));
    pool.ReleaseRead(1, true);
    EXPECT_EQ(Pool::Filled, pool.StateOf(1));
    pool.ReleaseRead(0, false);
    EXPECT_EQ(Pool::Filled, pool.StateOf(0));
}

TEST(IS_WaveformProducerConsumerStd, BothBlocksHeldByReadersMakeTheProducerThrow)
{
    IS_WaveformProducerConsumerStd pool(QStringLiteral("7"));
    pool.Enable();
    pool.Publish(pool.AcquireForWrite());
    ASSERT_EQ(0, pool.AcquireForRead(false));
    pool.Publish(pool.AcquireForWrite());
    ASSERT_EQ(1, pool.AcquireForRead(false));
    try {
        pool.AcquireForWrite();
        FAIL() << "no exception";
    } catch (const Z_FatalException& error) {
        EXPECT_EQ(IS_Status::AllBlocksBusy, error.ErrorCode());
        EXPECT_STREQ("All blocks busy", error.ErrorMessage().Data());
        EXPECT_EQ(197, error.Line());
    }
    // The pool is still usable: the mutex was given back.
    pool.ReleaseRead(0, false);
    EXPECT_EQ(0, pool.AcquireForWrite());
}

TEST(IS_WaveformProducerMasterConsumer, TheMasterMustConsumeEveryBlockOthersReadTheLatest)
{
    IS_WaveformProducerMasterConsumer pool(QStringLiteral("7"), 3);
    pool.Enable();
    for (int32_t block = 0; block < 3; ++block) {
        ASSERT_EQ(block, pool.AcquireForWrite());
        pool.Publish(-5);
        EXPECT_EQ(block, pool.AcquireForRead(false));
        pool.ReleaseRead(block, false);
        EXPECT_EQ(Pool::Filled, pool.StateOf(block));
    }
    EXPECT_EQ(-1, pool.AcquireForWrite());
    EXPECT_TRUE(pool.IsCurrentBlockFilled());
    ASSERT_EQ(0, pool.AcquireForRead(true));
    EXPECT_EQ(-1, pool.AcquireForWrite());
    pool.ReleaseRead(99, true);
    EXPECT_EQ(Pool::Consumed, pool.StateOf(0));
    ASSERT_EQ(0, pool.AcquireForWrite());
    pool.Publish(0);
    // The latest block stays readable by others after the master took it.
    ASSERT_EQ(1, pool.AcquireForRead(true));
    pool.ReleaseRead(1, true);
    EXPECT_EQ(0, pool.AcquireForRead(false));
    pool.ReleaseRead(0, false);
    EXPECT_EQ(Pool::Filled, pool.StateOf(0));
    ASSERT_EQ(2, pool.AcquireForRead(true));
    pool.ReleaseRead(2, true);
    ASSERT_EQ(0, pool.AcquireForRead(true));
    pool.ReleaseRead(0, true);
    EXPECT_EQ(0, pool.AcquireForRead(false));
    EXPECT_EQ(Pool::InUse, pool.StateOf(0));
    pool.ReleaseRead(0, false);
    EXPECT_EQ(Pool::Consumed, pool.StateOf(0));
}

// A reset that gave up under a reader leaves the pool stopped: once the
// reader lets the block go, the stop is over (nothing is in use) though the
// block stays filled.
TEST(IS_WaveformProducerConsumerBase, ResetDrainsOnlyAPoolWithoutBlocksInUse)
{
    IS_WaveformProducerMasterConsumer pool(QStringLiteral("7"), 2);
    pool.Enable();
    EXPECT_FALSE(pool.IsStoppedUnheld());
    pool.Publish(pool.AcquireForWrite());
    ASSERT_EQ(0, pool.AcquireForRead(false));
    EXPECT_FALSE(pool.Reset());
    EXPECT_FALSE(pool.IsEnabled());
    EXPECT_EQ(-1, pool.AcquireForRead(true));
    EXPECT_EQ(-1, pool.AcquireForWrite());
    EXPECT_FALSE(pool.AllBlocksFree());
    EXPECT_FALSE(pool.IsStoppedUnheld());
    pool.ReleaseRead(0, false);
    EXPECT_FALSE(pool.AllBlocksFree());
    EXPECT_TRUE(pool.IsStoppedUnheld());
    EXPECT_TRUE(pool.Reset());
    EXPECT_TRUE(pool.AllBlocksFree());
    EXPECT_TRUE(pool.IsStoppedUnheld());
    pool.Enable();
    EXPECT_FALSE(pool.AllBlocksFree());
    EXPECT_FALSE(pool.IsStoppedUnheld());
    EXPECT_EQ(0, pool.AcquireForWrite());
}

// The drain's answer is the reset it ended at: false while a block stays in
// use to the limit (also a NaN limit), true once a reset freed the blocks,
// whatever a producer does to the pool after.
TEST(IS_WaveformProducerConsumerBase, DrainTellsWhetherAResetFreedTheBlocks)
{
    IS_WaveformProducerConsumerStd pool(QStringLiteral("7"));
    pool.Enable();
    const int32_t block = pool.AcquireForWrite();
    EXPECT_FALSE(pool.Drain(0.01));
    EXPECT_FALSE(pool.Drain(std::numeric_limits<double>::quiet_NaN()));
    pool.ReleaseBlock(block);
    EXPECT_TRUE(pool.Drain(0.01));
    pool.Enable();
    EXPECT_TRUE(pool.Drain(std::numeric_limits<double>::quiet_NaN()));
}

TEST(IS_WaveformProducerConsumerBase, ReleaseBlockFreesOnlyABlockInUse)
{
    IS_WaveformProducerConsumerStd pool(QStringLiteral("7"));
    pool.Enable();
    const int32_t block = pool.AcquireForWrite();
    pool.ReleaseBlock(block);
    EXPECT_EQ(Pool::Free, pool.StateOf(block));
    pool.Publish(pool.AcquireForWrite());
    pool.ReleaseBlock(0);
    EXPECT_EQ(Pool::Filled, pool.StateOf(0));
    for (const int32_t outside : {-1, 2, 1000}) {
        pool.ReleaseBlock(outside);
        pool.Publish(outside);
        pool.ReleaseRead(outside, false);
        EXPECT_EQ(-1, pool.StateOf(outside));
    }
    EXPECT_EQ(Pool::Filled, pool.StateOf(0));
    EXPECT_EQ(Pool::Free, pool.StateOf(1));
    // A master-consumer pool is never empty.
    EXPECT_EQ(1, IS_WaveformProducerMasterConsumer(QStringLiteral("8"), 0).BlockCount());
}
