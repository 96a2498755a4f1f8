#include "CallBeside.h"

#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

void CallBeside::Run(const std::function<void()>& first, std::function<void()> second)
{
    // What an earlier use left would let this one's hold go on at once.
    m_second = std::move(second);
    m_secondEnded = false;
    m_lockFoundHeld = false;
    m_secondTask = 0;
    std::thread held([&] {
        m_firstId = std::this_thread::get_id();
        first();
    });
    held.join();
    if (m_secondThread.joinable()) {
        m_secondThread.join();
    }
    // A thread made later may get the id of either thread that has ended:
    // its hold would give the other call again, on a thread nobody joins.
    m_firstId = std::thread::id();
    m_secondId = std::thread::id();
}

void CallBeside::Hold()
{
    if (std::this_thread::get_id() != m_firstId.load() || m_secondThread.joinable()) {
        return;
    }
    m_secondThread = std::thread([this] {
        m_secondTask = static_cast<int64_t>(::syscall(SYS_gettid));
        m_secondId = std::this_thread::get_id();
        m_second();
        m_secondEnded = true;
    });
    // A knock that found the lock held says the other call comes to it, not
    // that it waits there: a call that does not take the lock goes on, and
    // the held call must not go on before it has ended.
    while (!m_secondEnded && !(m_lockFoundHeld && SecondWaits())) {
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

bool CallBeside::SecondWaits() const
{
    // A thread asleep on a lock is in the futex call; the task's syscall
    // file names the call it sleeps in, or "running".
    std::ifstream file("/proc/self/task/" + std::to_string(m_secondTask.load()) + "/syscall");
    long call = -1;
    return static_cast<bool>(file >> call) && call == SYS_futex;
}
