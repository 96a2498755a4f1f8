#pragma once

#include <chrono>
#include <thread>

// A test that waits for another thread's progress looks again after a brief
// sleep, not a yield: a yield gives way only to threads of its own priority,
// so a real-time waiter would keep the processor an ordinary thread it waits
// for needs.
class LookPause
{
public:
    static void Take() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
};
