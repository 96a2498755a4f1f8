#pragma once

#include "IS_WaveformProducerConsumerBase.h"

// The master-consumer pool, a ring of blocks: the master (the auto-store
// thread) consumes every filled block before the producer may fill it
// again, while other readers read the latest published block.
class IS_WaveformProducerMasterConsumer : public IS_WaveformProducerConsumerBase
{
public:
    IS_WaveformProducerMasterConsumer(const QString& name, int32_t blockCount);

    int32_t AcquireForWrite() override;
    // The block at the producer index is published; the argument is not
    // needed.
    void Publish(int32_t block) override;
    int32_t AcquireForRead(bool master) override;
    // The master releases the block at its index; another reader gives its
    // block back its state before the read.
    void ReleaseRead(int32_t block, bool master) override;

protected:
    int32_t CurrentIndex() const override { return m_masterIndex; }
    void ResetIndexes() override;

private:
    void Take(int32_t block);
    int32_t Next(int32_t block) const { return (block + 1) % m_blockCount; }

    int32_t m_masterIndex = 0;
    std::vector<int32_t> m_previousStates;
};
