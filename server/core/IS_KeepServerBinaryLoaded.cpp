#include "IS_KeepServerBinaryLoaded.h"

#include "IS_ServerBinaryName.h"

#include <dlfcn.h>

void IS_KeepServerBinaryLoaded()
{
    // The server is never deleted: its machines' threads, its sockets and
    // timers, the types it registered with Qt and the hooks it gave the
    // driver library all run or point into this binary until the process
    // ends, and a later load would register them again over the stale ones.
    // Opening the binary once more, never closed, with the flag that forbids
    // its unloading keeps it, and the libraries it needs, in place. The
    // program itself (an empty name) is never unloaded; a loaded library is
    // found by the name it was loaded under, whatever the working folder is
    // now.
    const char* const name = IS_ServerBinaryName();
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    [[maybe_unused]] void* const kept = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
