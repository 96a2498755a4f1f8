#pragma once

#include <mutex>
#include <QString>

#include <cstdint>
#include <vector>

// The state of the blocks through which an instrument's acquisition thread
// hands its data (the slots of its channels' data arrays) to the readers.
// No operation waits: one that cannot be served gives -1 and the caller
// polls. Every operation holds the pool's mutex for its whole length.
// Block indexes from callers are checked: one outside the pool changes
// nothing.
class IS_WaveformProducerConsumerBase
{
public:
    enum BlockState : int32_t
    {
        Free = 0,
        InUse = 1,
        Filled = 2,
        // Consumed by the master (master-consumer pool only).
        Consumed = 3
    };

    // Starts disabled with every block free; at least one block.
    IS_WaveformProducerConsumerBase(const QString& name, int32_t blockCount);
    virtual ~IS_WaveformProducerConsumerBase();
    IS_WaveformProducerConsumerBase(const IS_WaveformProducerConsumerBase&) = delete;
    IS_WaveformProducerConsumerBase& operator=(const IS_WaveformProducerConsumerBase&) = delete;

    // Disables the pool; when no block is in use, frees them all and gives
    // true.
    virtual bool Reset();
    // Resets until no block is in use or the seconds have passed; true when
    // a reset freed the blocks. A producer may enable the pool again at any
    // moment after: the result, not a later look at the pool, tells whether
    // it was drained.
    bool Drain(double seconds);
    virtual int32_t AcquireForWrite() = 0;
    virtual void Publish(int32_t block) = 0;
    virtual int32_t AcquireForRead(bool master) = 0;
    virtual void ReleaseRead(int32_t block, bool master) = 0;

    bool AllBlocksFree() const;
    // True when the pool is disabled and no block is in use: a stop that is
    // over, whether it freed the blocks or gave up while a reader held one
    // (which left it filled). Nothing enables such a pool again but a new
    // preparation.
    bool IsStoppedUnheld() const;
    // A block in use becomes free; any other state stays.
    void ReleaseBlock(int32_t block);
    bool IsCurrentBlockFilled() const;
    void Enable();
    bool IsEnabled() const;

    const QString& Name() const { return m_name; }
    int32_t BlockCount() const { return m_blockCount; }
    int32_t StateOf(int32_t block) const;

protected:
    bool IsBlock(int32_t block) const { return block >= 0 && block < m_blockCount; }
    // The block IsCurrentBlockFilled looks at: the last published one, or
    // the master's next one. Called under the mutex.
    virtual int32_t CurrentIndex() const = 0;
    // Puts the kind's own indexes back to 0. Called under the mutex.
    virtual void ResetIndexes() = 0;

    mutable std::mutex m_mutex;
    QString m_name;
    int32_t m_blockCount;
    int32_t m_producerIndex = 0;
    uint8_t m_enabled = 0;
    std::vector<int32_t> m_states;
};
