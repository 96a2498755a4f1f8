#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Lets the C frame's look-up find and lock an instrument without the
// manager's init mutex while nobody holds that mutex, and lets a holder of
// the init mutex know when no such look-up is still reading what it is about
// to change or free.
//
// A look-up holds a pass while it reads the manager, the registry's index
// and the instrument's lock; a pass is open only while no thread holds the
// init mutex. A holder of the init mutex announces itself (EnterInit) before
// it changes the registry and waits (WaitForReaders) before it frees an
// instrument, an index or the manager: every pass opened before the
// announcement is gone by then, and every later one is closed. A pass marks
// itself before it reads the announcements, the holder announces itself
// before it reads the marks, and a barrier between the two on each side
// (on the pass's side made by the holder, see the source) lets one of them
// always see the other.
class DDrLookUpGate
{
public:
    class Pass
    {
    public:
        Pass()
        {
            m_slot = t_slot >= 0 ? t_slot : FirstSlot();
            if (m_slot >= 0) {
                MarkSlot(m_slot);
            } else {
                m_open = OpenCounted();
            }
        }
        ~Pass()
        {
            if (m_slot >= 0) {
                UnmarkSlot(m_slot);
            } else {
                CloseCounted();
            }
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // False when a thread holds the init mutex: the look-up must take it.
        bool IsOpen() const { return m_open; }

    private:
        void MarkSlot(int32_t slot)
        {
            DDrLookUpGate::s_slots[slot].active.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            m_open = DDrLookUpGate::s_initHolds.load(std::memory_order_acquire) == 0;
        }

        int32_t m_slot;
        bool m_open = false;
    };

    // By the thread that has just taken the init mutex, and before it
    // releases it; nested holds count.
    static void EnterInit();
    static void LeaveInit();
    // By a holder of the init mutex: returns once no pass is left.
    static void WaitForReaders();

private:
    struct alignas(64) ReaderSlot
    {
        std::atomic<int32_t> active{0};
        std::atomic<bool> taken{false};
    };
    static constexpr int32_t NbrSlots = 256;

    // This thread's slot; -1 before the first pass, -2 when passes are counted.
    static constinit thread_local int32_t t_slot;
    static ReaderSlot s_slots[NbrSlots];
    static std::atomic<int32_t> s_initHolds;

    static int32_t FirstSlot();
    static void ReleaseSlot(void* slot);
    // False when no key could be made: the thread's passes are counted.
    static bool SlotKey(pthread_key_t& key);
    static bool OpenCounted();
    static void CloseCounted();

    static void UnmarkSlot(int32_t slot) { s_slots[slot].active.store(0, std::memory_order_release); }
};
