#include "IS_WaveformProducerConsumerStd.h"

#include "IS_Status.h"
#include "Z_FatalException.h"

IS_WaveformProducerConsumerStd::IS_WaveformProducerConsumerStd(const QString& name)
    : IS_WaveformProducerConsumerBase(name, Blocks)
{}

int32_t IS_WaveformProducerConsumerStd::AcquireForWrite()
{
    const std::lock_guard lock(m_mutex);
    if (m_enabled == 0) {
        return -1;
    }
    if (m_states[static_cast<size_t>(m_producerIndex)] == InUse) {
        m_producerIndex = 1 - m_producerIndex;
        if (m_states[static_cast<size_t>(m_producerIndex)] == InUse) {
            throw Z_FatalException("All blocks busy", IS_Status::AllBlocksBusy, "IS_WaveformProducerConsumer",
                                   197);
        }
    }
    m_states[static_cast<size_t>(m_producerIndex)] = InUse;
    return m_producerIndex;
}

void IS_WaveformProducerConsumerStd::Publish(int32_t block)
{
    const std::lock_guard lock(m_mutex);
    if (!IsBlock(block)) {
        return;
    }
    m_lastPublished = block;
    m_states[static_cast<size_t>(block)] = Filled;
    m_producerIndex = 1 - block;
}

int32_t IS_WaveformProducerConsumerStd::AcquireForRead(bool)
{
    const std::lock_guard lock(m_mutex);
    if (m_enabled == 0 || m_states[static_cast<size_t>(m_lastPublished)] != Filled) {
        return -1;
    }
    m_states[static_cast<size_t>(m_lastPublished)] = InUse;
    return m_lastPublished;
}

void IS_WaveformProducerConsumerStd::ReleaseRead(int32_t block, bool)
{
    const std::lock_guard lock(m_mutex);
    if (IsBlock(block)) {
        m_states[static_cast<size_t>(block)] = Filled;
    }
}
