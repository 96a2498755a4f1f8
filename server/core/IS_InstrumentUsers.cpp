#include "IS_InstrumentUsers.h"

namespace {

// The uses the current thread holds, of any users.
thread_local int32_t heldByThisThread = 0;

} // namespace

IS_InstrumentUsers::Use::Use(IS_InstrumentUsers* users) : m_users(users)
{
    if (m_users != nullptr) {
        m_generation = m_users->Enter();
        ++heldByThisThread;
    }
}

IS_InstrumentUsers::Use::~Use()
{
    if (m_users != nullptr) {
        --heldByThisThread;
        m_users->Leave(m_generation);
    }
}

uint64_t IS_InstrumentUsers::Enter()
{
    const std::lock_guard lock(m_mutex);
    ++m_uses[m_generation];
    return m_generation;
}

void IS_InstrumentUsers::Leave(uint64_t generation)
{
    const std::lock_guard lock(m_mutex);
    const auto entry = m_uses.find(generation);
    if (entry != m_uses.end() && --entry->second == 0) {
        m_uses.erase(entry);
        m_ended.notify_all();
    }
}

void IS_InstrumentUsers::WaitForEarlierUses()
{
    if (heldByThisThread > 0) {
        return;
    }
    std::unique_lock lock(m_mutex);
    const uint64_t last = m_generation++;
    m_ended.wait(lock, [&] { return m_uses.empty() || m_uses.begin()->first > last; });
}
