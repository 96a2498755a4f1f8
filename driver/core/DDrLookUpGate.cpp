#include "DDrLookUpGate.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// The pass is on the path of every exported call, so a thread marks it in a
// slot of its own with plain stores; the rare holder of the init mutex pays
// instead: a process-wide memory barrier (membarrier) makes every running
// thread's mark visible before it reads the slots. Where the kernel lacks
// that barrier, or the slots are all taken, passes are counted with atomic
// read-modify-writes, which need no help from the holder.
constinit thread_local int32_t DDrLookUpGate::t_slot = -1;
DDrLookUpGate::ReaderSlot DDrLookUpGate::s_slots[DDrLookUpGate::NbrSlots];
std::atomic<int32_t> DDrLookUpGate::s_initHolds{0};

namespace {

// Slots below this have been taken at least once: the holder scans no further.
std::atomic<int32_t> s_slotsInUse{0};
std::atomic<int32_t> s_countedReaders{0};

bool RegisterBarrier()
{
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    return commands >= 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
           syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// Decided once, before any pass can rely on it.
bool HasBarrier()
{
    static const bool available = RegisterBarrier();
    return available;
}

} // namespace

// With the slot's index + 1, when a thread that took one ends.
void DDrLookUpGate::ReleaseSlot(void* slot)
{
    // Another library's thread-exit hook may still call the driver from this
    // thread: its passes are counted, since the slot may be a new thread's.
    t_slot = -2;
    s_slots[reinterpret_cast<intptr_t>(slot) - 1].taken.store(false, std::memory_order_release);
}

// The key goes with the library: a thread that took a slot and outlives an
// unload would otherwise call the release, no longer mapped, when it ends.
bool DDrLookUpGate::SlotKey(pthread_key_t& key)
{
    struct Owner
    {
        Owner() : made(pthread_key_create(&key, &ReleaseSlot) == 0) {}
        ~Owner()
        {
            if (made) {
                pthread_key_delete(key);
            }
        }
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;
        pthread_key_t key{};
        bool made;
    };
    static const Owner owner;
    key = owner.key;
    return owner.made;
}

int32_t DDrLookUpGate::FirstSlot()
{
    if (t_slot != -1) {
        return t_slot;
    }
    t_slot = -2;
    pthread_key_t key{};
    if (!HasBarrier() || !SlotKey(key)) {
        return t_slot;
    }
    for (int32_t index = 0; index < NbrSlots; ++index) {
        bool expected = false;
        if (s_slots[index].taken.compare_exchange_strong(expected, true)) {
            int32_t inUse = s_slotsInUse.load();
            while (inUse <= index && !s_slotsInUse.compare_exchange_weak(inUse, index + 1)) {
            }
            // Given back when the thread ends.
            pthread_setspecific(key, reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1));
            t_slot = index;
            break;
        }
    }
    return t_slot;
}

bool DDrLookUpGate::OpenCounted()
{
    s_countedReaders.fetch_add(1);
    return s_initHolds.load() == 0;
}

void DDrLookUpGate::CloseCounted()
{
    s_countedReaders.fetch_sub(1, std::memory_order_release);
}

void DDrLookUpGate::EnterInit()
{
    s_initHolds.fetch_add(1);
}

void DDrLookUpGate::LeaveInit()
{
    s_initHolds.fetch_sub(1, std::memory_order_release);
}

namespace {

// One step of a wait for look-ups under way. A yield gives way only to
// threads of the caller's own priority: a holder at a real-time priority
// would keep an ordinary reader on its processor from ever ending its pass,
// so after a few yields it sleeps, a little longer each time.
class ReaderBackOff
{
public:
    void Step()
    {
        if (m_yields < MaxYields) {
            ++m_yields;
            std::this_thread::yield();
            return;
        }
        std::this_thread::sleep_for(m_sleep);
        m_sleep = std::min(m_sleep * 2, MaxSleep);
    }

private:
    static constexpr int32_t MaxYields = 64;
    static constexpr std::chrono::microseconds MaxSleep{1000};
    int32_t m_yields = 0;
    std::chrono::microseconds m_sleep{10};
};

} // namespace

// A pass never blocks, and none opens while the caller holds the init mutex,
// so the wait is as short as the look-ups already under way.
void DDrLookUpGate::WaitForReaders()
{
    ReaderBackOff backOff;
    if (s_slotsInUse.load() > 0) {
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
        const int32_t inUse = s_slotsInUse.load();
        for (int32_t index = 0; index < inUse; ++index) {
            while (s_slots[index].active.load(std::memory_order_acquire) != 0) {
                backOff.Step();
            }
        }
    }
    while (s_countedReaders.load() != 0) {
        backOff.Step();
    }
}
