#pragma once

#include "IS_WaveformProducerConsumerBase.h"

// The standard pool, a double buffer: the latest published block can be
// read any number of times while the producer writes the other one, and
// the producer overwrites the latest block when a reader holds the other.
class IS_WaveformProducerConsumerStd : public IS_WaveformProducerConsumerBase
{
public:
    static constexpr int32_t Blocks = 2;

    explicit IS_WaveformProducerConsumerStd(const QString& name);

    // Throws Z_FatalException "All blocks busy" (0x800A2810) when readers
    // hold both blocks.
    int32_t AcquireForWrite() override;
    void Publish(int32_t block) override;
    int32_t AcquireForRead(bool master) override;
    void ReleaseRead(int32_t block, bool master) override;

protected:
    int32_t CurrentIndex() const override { return m_lastPublished; }
    void ResetIndexes() override { m_lastPublished = 0; }

private:
    int32_t m_lastPublished = 0;
};
