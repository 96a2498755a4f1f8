#pragma once

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <vector>

// Keeps a thread on one processor and, when asked, at a real-time priority:
// a real-time thread runs before every ordinary one of its processor for as
// long as it does not block. Tests of waits at a real-time priority place a
// waiter beside the thread it waits for on one processor, and themselves on
// another.
struct ProcessorPlacement
{
    // The processors this process may run on, to give back at the end, and
    // the first two of them (fewer where it has fewer); false when the
    // system does not say which.
    static bool TwoAllowed(cpu_set_t& allowed, std::vector<int>& cpus)
    {
        cpus.clear();
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
            return false;
        }
        for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpus.push_back(cpu);
            }
        }
        return true;
    }
    static bool OnProcessor(int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    static bool RealTime(pthread_t thread, bool on)
    {
        sched_param priority{};
        priority.sched_priority = on ? 10 : 0;
        return pthread_setschedparam(thread, on ? SCHED_FIFO : SCHED_OTHER, &priority) == 0;
    }
    // The calling thread's processor time.
    static double CpuSeconds()
    {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
    }
};
