/* A C99 host that loads the GUI client library at run time, as a plugin
 * host or a scripting language does: it starts the in-process server with
 * a simulated KX823 and JR596, ends the library and unloads it (dlclose),
 * then does the same once more and ends. The server and the application
 * object the library made live on until the process ends, and so do the
 * names, types and code of the libraries they were made with: the host
 * must end cleanly.
 * Arguments: the library's path and a base folder whose home holds the
 * simulation file and the network settings (loopback, ports the system
 * picks). */
#include "MvSCl4.h"
#include "UnloadingHostRounds.h"

#include <dlfcn.h>
#include <stdio.h>

typedef ViStatus (*SetStringOptionsFunction)(ViInt32 number, const ViChar* value);
typedef ViStatus (*InitializeFunction)(const ViChar* baseFolder);
typedef ViStatus (*StartLocalServerFunction)(const ViChar* serverOptions);
typedef ViInt32 (*NumberOfInstrumentsFunction)(void);
typedef ViStatus (*ExitFunction)(void);

/* One load, start, end and unload: 0, or what failed. */
static int RunOnce(const char* path, const char* base, int cycle)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    SetStringOptionsFunction setStringOptions;
    InitializeFunction initialize;
    StartLocalServerFunction startLocalServer;
    NumberOfInstrumentsFunction numberOfInstruments;
    ExitFunction exitLibrary;
    ViInt32 count = 0;
    int failures = 0;

    if (library == NULL) {
        printf("cycle %d: %s\n", cycle, dlerror());
        return 1;
    }
    /* Object and function pointers convert through the address dlsym gives. */
    *(void**)&setStringOptions = dlsym(library, "MvSC_SetStringOptions");
    *(void**)&initialize = dlsym(library, "MvSC_Initialize");
    *(void**)&startLocalServer = dlsym(library, "MvSC_StartLocalServer");
    *(void**)&numberOfInstruments = dlsym(library, "MvSC_NumberOfInstruments");
    *(void**)&exitLibrary = dlsym(library, "MvSC_Exit");
    if (setStringOptions == NULL || initialize == NULL || startLocalServer == NULL ||
        numberOfInstruments == NULL || exitLibrary == NULL) {
        printf("cycle %d: a function is missing\n", cycle);
        dlclose(library);
        return 1;
    }
    if (setStringOptions(6, "MvUnloadingHost") != MVSC_SUCCESS || initialize(base) != MVSC_SUCCESS ||
        startLocalServer("[o=[simulation=1]]") != MVSC_SUCCESS) {
        printf("cycle %d: the library did not start\n", cycle);
        failures = 1;
    } else {
        count = numberOfInstruments();
        if (count != 2) {
            printf("cycle %d: %d instruments, expected 2\n", cycle, (int)count);
            failures = 1;
        }
    }
    if (exitLibrary() != MVSC_SUCCESS) {
        printf("cycle %d: the library did not end\n", cycle);
        failures = 1;
    }
    if (dlclose(library) != 0) {
        printf("cycle %d: %s\n", cycle, dlerror());
        failures = 1;
    }
    return failures;
}

int main(int argc, char** argv)
{
    return RunUnloadingHostRounds(argc, argv, "base folder", 2, &RunOnce);
}
