#pragma once

#include "WdmTypes.h"

// Between the stand-in's own parts; no driver calls these.
namespace wdm {

// The kernel stops the machine on a driver fault; the stand-in stops the
// process with the reason.
[[noreturn]] void BugCheck(const char* reason);
void SetCurrentIrql(KIRQL irql);

} // namespace wdm
