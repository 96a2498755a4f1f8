#include "DDrLookUpGate.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<int32_t> s_readers{0};
std::atomic<int32_t> s_initHolds{0};

} // namespace

DDrLookUpGate::Pass::Pass()
{
    s_readers.fetch_add(1);
    m_open = s_initHolds.load() == 0;
}

DDrLookUpGate::Pass::~Pass()
{
    s_readers.fetch_sub(1, std::memory_order_release);
}

void DDrLookUpGate::EnterInit()
{
    s_initHolds.fetch_add(1);
}

void DDrLookUpGate::LeaveInit()
{
    s_initHolds.fetch_sub(1, std::memory_order_release);
}

// A pass never blocks, and none opens while the caller holds the init mutex,
// so the wait is as short as the look-ups already under way.
void DDrLookUpGate::WaitForReaders()
{
    while (s_readers.load() != 0) {
        std::this_thread::yield();
    }
}
