#include "CallBeside.h"

void CallBeside::Run(const std::function<void()>& first, std::function<void()> second)
{
    m_second = std::move(second);
    std::thread held([&] {
        m_firstId = std::this_thread::get_id();
        first();
    });
    held.join();
    if (m_secondThread.joinable()) {
        m_secondThread.join();
    }
}

void CallBeside::Hold()
{
    if (std::this_thread::get_id() != m_firstId.load() || m_secondThread.joinable()) {
        return;
    }
    m_secondThread = std::thread([this] {
        m_secondId = std::this_thread::get_id();
        m_second();
        m_secondEnded = true;
    });
    while (!m_secondEnded && !m_lockFoundHeld) {
        std::this_thread::yield();
    }
}

void CallBeside::Knock(std::recursive_mutex& lock)
{
    if (std::this_thread::get_id() != m_secondId.load()) {
        return;
    }
    if (lock.try_lock()) {
        lock.unlock();
    } else {
        m_lockFoundHeld = true;
    }
}
