#pragma once

#include "LookPause.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

// A host's handler of SIGUSR1 that restarts none of the calls it
// interrupts, in place for the life of the object (the former action comes
// back after it). A test sends the signal to one of its threads while that
// thread waits in a system call, and shows that the call then answers as if
// no signal had come.
class InterruptingSignal
{
public:
    InterruptingSignal()
    {
        struct sigaction action
        {
        };
        action.sa_handler = &Take;
        sigemptyset(&action.sa_mask);
        m_installed = ::sigaction(SIGUSR1, &action, &m_former) == 0;
    }
    ~InterruptingSignal()
    {
        if (m_installed) {
            ::sigaction(SIGUSR1, &m_former, nullptr);
        }
    }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    bool IsInstalled() const { return m_installed; }

    // Sends the signal to the thread (its system number) once it sleeps in
    // the system call numbered call, and waits until the handler has run;
    // false when neither came within a generous limit.
    static bool Interrupt(pid_t thread, long call)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!IsSleepingIn(thread, call)) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            LookPause::Take();
        }
        const int taken = s_taken.load();
        if (::tgkill(::getpid(), thread, SIGUSR1) != 0) {
            return false;
        }
        while (s_taken.load() == taken) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            LookPause::Take();
        }
        return true;
    }

private:
    static bool IsSleepingIn(pid_t thread, long call)
    {
        const std::string task = "/proc/self/task/" + std::to_string(thread);
        std::ifstream callFile(task + "/syscall");
        long number = -1;
        if (!(callFile >> number) || number != call) {
            return false;
        }
        // The state follows the name, which is in parentheses and may hold
        // any character.
        std::ifstream statusFile(task + "/stat");
        std::string status;
        std::getline(statusFile, status);
        const size_t nameEnd = status.rfind(')');
        return nameEnd != std::string::npos && nameEnd + 2 < status.size() && status[nameEnd + 2] == 'S';
    }

    static void Take(int) { s_taken.fetch_add(1); }

    static_assert(std::atomic<int>::is_always_lock_free);
    inline static std::atomic<int> s_taken{0};
    struct sigaction m_former
    {
    };
    bool m_installed = false;
};
