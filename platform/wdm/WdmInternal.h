#pragma once

#include "WdmTypes.h"

#include <condition_variable>
#include <mutex>

// Between the stand-in's own parts; no driver calls these.
namespace wdm {

// The kernel stops the machine on a driver fault; the stand-in stops the
// process with the reason.
[[noreturn]] void BugCheck(const char* reason);
void SetCurrentIrql(KIRQL irql);
// One lock and one wake-up for every dispatcher object, as the kernel's
// dispatcher database has: the objects themselves are plain fields.
std::mutex& DispatcherLock();
std::condition_variable& DispatcherChanged();

} // namespace wdm
