#pragma once

#include <cstdint>

// The driver handles whose close ran out of memory. The driver leaves such
// an instrument open and whole; forgotten, its module would stay among the
// driver's instruments, and the next detection would take it in beside the
// module declared again (a simulated one), so that each listing showed it
// twice. They are closed again before a detection asks the driver for its
// instruments. Kept without an allocation, as they come while memory is
// short; beyond 64 at once a handle is lost as before.
class IS_DriverClosesOwed
{
public:
    // Closes the handle and keeps it when its close answers out of memory;
    // gives the close's status.
    static int32_t Close(uint32_t handle);
    // Closes the kept handles again; those that still find no memory stay.
    static void CloseAgain();
    // Drops a kept handle that an open gave once more: its close is now
    // owed by whoever the open gave it to.
    static void Forget(uint32_t handle);
};
