#include "SpinWait.h"

#include <algorithm>
#include <thread>

namespace wdm {

void SpinWait::Step()
{
    if (m_yields < MaxYields) {
        ++m_yields;
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(m_sleep);
    m_sleep = std::min(m_sleep * 2, MaxSleep);
}

} // namespace wdm
