#include "IS_WaveformProducerMasterConsumer.h"

#include <algorithm>

IS_WaveformProducerMasterConsumer::IS_WaveformProducerMasterConsumer(const QString& name, int32_t blockCount)
    : IS_WaveformProducerConsumerBase(name, blockCount),
      m_previousStates(static_cast<size_t>(m_blockCount), Free)
{}

void IS_WaveformProducerMasterConsumer::ResetIndexes()
{
    m_masterIndex = 0;
}

void IS_WaveformProducerMasterConsumer::Take(int32_t block)
{
    const auto index = static_cast<size_t>(block);
    m_previousStates[index] = m_states[index];
    m_states[index] = InUse;
}

int32_t IS_WaveformProducerMasterConsumer::AcquireForWrite()
{
    const std::lock_guard lock(m_mutex);
    const int32_t state = m_states[static_cast<size_t>(m_producerIndex)];
    if (m_enabled == 0 || state == InUse || state == Filled) {
        return -1;
    }
    Take(m_producerIndex);
    return m_producerIndex;
}

void IS_WaveformProducerMasterConsumer::Publish(int32_t)
{
    const std::lock_guard lock(m_mutex);
    const auto index = static_cast<size_t>(m_producerIndex);
    m_previousStates[index] = m_states[index];
    m_states[index] = Filled;
    m_producerIndex = Next(m_producerIndex);
}

int32_t IS_WaveformProducerMasterConsumer::AcquireForRead(bool master)
{
    const std::lock_guard lock(m_mutex);
    if (m_enabled == 0) {
        return -1;
    }
    if (master) {
        if (m_states[static_cast<size_t>(m_masterIndex)] != Filled) {
            return -1;
        }
        Take(m_masterIndex);
        return m_masterIndex;
    }
    const int32_t latest = m_producerIndex == 0 ? m_blockCount - 1 : m_producerIndex - 1;
    const int32_t state = m_states[static_cast<size_t>(latest)];
    if (state != Filled && state != Consumed) {
        return -1;
    }
    Take(latest);
    return latest;
}

void IS_WaveformProducerMasterConsumer::ReleaseRead(int32_t block, bool master)
{
    const std::lock_guard lock(m_mutex);
    if (master) {
        const auto index = static_cast<size_t>(m_masterIndex);
        m_states[index] = Consumed;
        m_previousStates[index] = Consumed;
        m_masterIndex = Next(m_masterIndex);
        return;
    }
    if (IsBlock(block)) {
        m_states[static_cast<size_t>(block)] = m_previousStates[static_cast<size_t>(block)];
    }
}
