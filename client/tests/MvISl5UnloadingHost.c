/* A C99 host that loads the instrument client library at run time, as a
 * plugin host does: it starts the library, names the in-process server with
 * its options, ends the library and unloads it (dlclose), three times. No
 * proxy connects, so no server is made and nothing keeps the library
 * loaded: each unload must take the library whole, and what the library
 * kept for the process (the server's options) with it, so that a leak
 * checker at the host's end finds nothing and the host does not grow with
 * every round.
 * Arguments: the library's path and the home folder. */
#include "MvISl5.h"
#include "UnloadingHostRounds.h"

#include <dlfcn.h>
#include <stdio.h>

typedef ViStatus (*SetStringOptionsFunction)(ViInt32 index, const ViChar* text);
typedef ViStatus (*InitializeFunction)(const ViChar* homeDir);
typedef ViStatus (*StartLocalServerFunction)(const ViChar* serverOptions);
typedef ViInt32 (*NumServersFunction)(void);
typedef ViStatus (*ExitFunction)(void);

/* One load, start, end and unload: 0, or what failed. */
static int RunOnce(const char* path, const char* home, int cycle)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    SetStringOptionsFunction setStringOptions;
    InitializeFunction initialize;
    StartLocalServerFunction startLocalServer;
    NumServersFunction numServers;
    ExitFunction exitLibrary;
    int failures = 0;

    if (library == NULL) {
        printf("cycle %d: %s\n", cycle, dlerror());
        return 1;
    }
    /* Object and function pointers convert through the address dlsym gives. */
    *(void**)&setStringOptions = dlsym(library, "MvIC_SetStringOptions");
    *(void**)&initialize = dlsym(library, "MvIC_Initialize");
    *(void**)&startLocalServer = dlsym(library, "MvIC_StartLocalServer");
    *(void**)&numServers = dlsym(library, "MvIC_NumServers");
    *(void**)&exitLibrary = dlsym(library, "MvIC_Exit");
    if (setStringOptions == NULL || initialize == NULL || startLocalServer == NULL || numServers == NULL ||
        exitLibrary == NULL) {
        printf("cycle %d: a function is missing\n", cycle);
        dlclose(library);
        return 1;
    }
    if (setStringOptions(0, "MvUnloadingHost") != MVIC_SUCCESS || initialize(home) != MVIC_SUCCESS ||
        startLocalServer("[o=[simulation=1]]") != MVIC_SUCCESS) {
        printf("cycle %d: the library did not start\n", cycle);
        failures = 1;
    } else if (numServers() != 1) {
        printf("cycle %d: the local server is not listed\n", cycle);
        failures = 1;
    }
    if (exitLibrary() != MVIC_SUCCESS) {
        printf("cycle %d: the library did not end\n", cycle);
        failures = 1;
    }
    if (dlclose(library) != 0) {
        printf("cycle %d: %s\n", cycle, dlerror());
        failures = 1;
    } else if (dlopen(path, RTLD_NOW | RTLD_NOLOAD) != NULL) {
        printf("cycle %d: the library stayed loaded\n", cycle);
        failures = 1;
    }
    return failures;
}

int main(int argc, char** argv)
{
    return RunUnloadingHostRounds(argc, argv, "home folder", 3, &RunOnce);
}
