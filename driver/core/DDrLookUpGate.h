#pragma once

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
// announcement is gone by then, and every later one is closed. Both sides
// use sequentially consistent operations, so one of them always sees the
// other.
class DDrLookUpGate
{
public:
    class Pass
    {
    public:
        Pass();
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // False when a thread holds the init mutex: the look-up must take it.
        bool IsOpen() const { return m_open; }

    private:
        bool m_open;
    };

    // By the thread that has just taken the init mutex, and before it
    // releases it; nested holds count.
    static void EnterInit();
    static void LeaveInit();
    // By a holder of the init mutex: returns once no pass is left.
    static void WaitForReaders();
};
