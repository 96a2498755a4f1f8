#include "CountedRelease.h"

#include "IS_MemoryManager.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MachineWaits.h"

#include <gtest/gtest.h>

void ExpectTheFailureKeptAndNoBlockInUse(const IS_StateMachineBase& machine, const ReleaseCounts& counts,
                                         int32_t status, const QString& serial)
{
    EXPECT_LT(0, counts.releases.load());
    EXPECT_EQ(0, counts.allocations.load()) << "allocations of the error step's release";
    EXPECT_EQ(status, MachineWaits::ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    EXPECT_EQ(QStringLiteral("idle"), machine.StateName(IS_StateMachineBase::CurrentState));
    if (const auto pool = IS_MemoryManager::instance()->FindPool(serial)) {
        for (int32_t block = 0; block < pool->BlockCount(); ++block) {
            EXPECT_NE(IS_WaveformProducerConsumerBase::InUse, pool->StateOf(block)) << block;
        }
    }
}

void ExpectTheNextRunToGoThrough(IS_StateMachineBase& machine, int32_t mode, bool shot, int64_t patienceMs,
                                 const std::function<void()>& clear)
{
    if (shot) {
        machine.Unlock();
        ASSERT_TRUE(MachineWaits::Finished(machine, patienceMs));
        clear();
    }
    ASSERT_TRUE(machine.Run(mode).startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(MachineWaits::Finished(machine, patienceMs));
    EXPECT_EQ(0, MachineWaits::ErrorStatus(machine)) << machine.ErrorProperty().toStdString();
    if (shot) {
        machine.Unlock();
        ASSERT_TRUE(MachineWaits::Finished(machine, patienceMs));
    }
}
