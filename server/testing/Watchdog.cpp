#include "Watchdog.h"

#include <utility>

Watchdog::Watchdog(std::chrono::seconds bound, std::function<void()> action)
    : m_thread([this, bound, action = std::move(action)] {
          std::unique_lock lock(m_mutex);
          if (!m_changed.wait_for(lock, bound, [this] { return m_ended; })) {
              lock.unlock();
              action();
          }
      })
{}

Watchdog::~Watchdog()
{
    End();
}

void Watchdog::End()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}
