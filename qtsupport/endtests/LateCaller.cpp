#include "LateCaller.h"

#include "UTlFile.h"

#include <dlfcn.h>

namespace {

bool g_armed = false;

// This library links nothing of the support library, so the process's end
// runs this after the support library's finalisers.
[[gnu::destructor]] void CallAfterTheSupportLibrary()
{
    if (!g_armed) {
        return;
    }
    using GetLastFailure = decltype(&UTlFile::GetLastFailure);
    auto* const get = reinterpret_cast<GetLastFailure>(dlsym(RTLD_DEFAULT, "_ZN7UTlFile14GetLastFailureEv"));
    if (get != nullptr) {
        [[maybe_unused]] const UTlFile::LastFailure failure = get();
    }
}

} // namespace

void ArmLateCall()
{
    g_armed = true;
}
