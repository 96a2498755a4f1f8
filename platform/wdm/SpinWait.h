#pragma once

#include <chrono>
#include <cstdint>

namespace wdm {

// The wait of a thread that spins on a lock of the stand-in. The kernel's
// holder of a spin lock cannot be preempted; here it is an ordinary thread
// that can, and a yield gives way only to threads of the spinner's own
// priority: a spinner at a real-time priority would keep a holder on its
// processor from ever releasing. After a few yields it sleeps, a little
// longer each time.
class SpinWait
{
public:
    void Step();

private:
    static constexpr int32_t MaxYields = 64;
    static constexpr std::chrono::microseconds MaxSleep{1000};
    int32_t m_yields = 0;
    std::chrono::microseconds m_sleep{10};
};

} // namespace wdm
