#include "IS_WaveformProducerConsumerBase.h"

#include "IS_Stopwatch.h"

#include "Z_Sleep.h"

#include <algorithm>

IS_WaveformProducerConsumerBase::IS_WaveformProducerConsumerBase(const QString& name, int32_t blockCount)
    : m_name(name), m_blockCount(std::max(blockCount, int32_t{1})),
      m_states(static_cast<size_t>(m_blockCount), Free)
{}

IS_WaveformProducerConsumerBase::~IS_WaveformProducerConsumerBase() = default;

bool IS_WaveformProducerConsumerBase::Drain(double seconds)
{
    IS_Stopwatch stopwatch;
    // A limit given as NaN ends the tries too.
    while (!Reset()) {
        if (!(stopwatch.Elapsed() < seconds)) {
            return false;
        }
        Z_Sleep(0);
    }
    return true;
}

bool IS_WaveformProducerConsumerBase::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_enabled = 0;
    if (std::find(m_states.begin(), m_states.end(), InUse) != m_states.end()) {
        return false;
    }
    std::fill(m_states.begin(), m_states.end(), Free);
    m_producerIndex = 0;
    ResetIndexes();
    return true;
}

bool IS_WaveformProducerConsumerBase::AllBlocksFree() const
{
    const std::lock_guard lock(m_mutex);
    return m_enabled == 0 &&
           std::all_of(m_states.begin(), m_states.end(), [](int32_t s) { return s == Free; });
}

bool IS_WaveformProducerConsumerBase::IsStoppedUnheld() const
{
    const std::lock_guard lock(m_mutex);
    return m_enabled == 0 && std::find(m_states.begin(), m_states.end(), InUse) == m_states.end();
}

void IS_WaveformProducerConsumerBase::ReleaseBlock(int32_t block)
{
    const std::lock_guard lock(m_mutex);
    if (IsBlock(block) && m_states[static_cast<size_t>(block)] == InUse) {
        m_states[static_cast<size_t>(block)] = Free;
    }
}

bool IS_WaveformProducerConsumerBase::IsCurrentBlockFilled() const
{
    const std::lock_guard lock(m_mutex);
    return m_states[static_cast<size_t>(CurrentIndex())] == Filled;
}

void IS_WaveformProducerConsumerBase::Enable()
{
    const std::lock_guard lock(m_mutex);
    m_enabled = 1;
}

bool IS_WaveformProducerConsumerBase::IsEnabled() const
{
    const std::lock_guard lock(m_mutex);
    return m_enabled != 0;
}

int32_t IS_WaveformProducerConsumerBase::StateOf(int32_t block) const
{
    const std::lock_guard lock(m_mutex);
    return IsBlock(block) ? m_states[static_cast<size_t>(block)] : -1;
}
