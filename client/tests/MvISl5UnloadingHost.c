/* A C99 host that loads the instrument client library at run time, as a
 * plugin host does: it starts the library, names the in-process server with
 * its options, ends the library and unloads it (dlclose), three times.
 * Without a plug-in no proxy connects, so no server is made and nothing
 * keeps the library loaded: each unload must take the library whole, and
 * what the library kept for the process (the server's options) with it, so
 * that a leak checker at the host's end finds nothing and the host does not
 * grow with every round.
 * With a plug-in of the host's own, loaded and unloaded again in each round
 * while the library is started, that connects a proxy to "local", the
 * first connection makes the server, whose machines, sockets and timers run
 * until the process ends: the library holding their code must stay loaded,
 * and the later rounds must find the same server.
 * Arguments: the library's path, the home folder and the plug-in's path, if
 * any. */
#include "MvISl5.h"
#include "UnloadingHostRounds.h"

#include <dlfcn.h>
#include <stdio.h>

typedef ViStatus (*SetStringOptionsFunction)(ViInt32 index, const ViChar* text);
typedef ViStatus (*InitializeFunction)(const ViChar* homeDir);
typedef ViStatus (*StartLocalServerFunction)(const ViChar* serverOptions);
typedef ViInt32 (*NumServersFunction)(void);
typedef ViStatus (*ExitFunction)(void);
typedef int (*ConnectFunction)(int* serverExisted);

static const char* pluginPath = NULL;

/* Loads the plug-in, has it connect and unloads it: 0, or what failed. */
static int ConnectThroughPlugin(int cycle)
{
    void* plugin = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
    ConnectFunction connectLocal;
    int serverExisted = -1;
    int failures = 0;

    if (plugin == NULL) {
        printf("cycle %d: %s\n", cycle, dlerror());
        return 1;
    }
    *(void**)&connectLocal = dlsym(plugin, "MvISl5LocalServerPluginConnect");
    if (connectLocal == NULL) {
        printf("cycle %d: the plug-in's function is missing\n", cycle);
        failures = 1;
    } else if (connectLocal(&serverExisted) != 0) {
        printf("cycle %d: the proxy did not connect\n", cycle);
        failures = 1;
    } else if (serverExisted != (cycle > 1 ? 1 : 0)) {
        printf("cycle %d: the server %s before the connection\n", cycle,
               serverExisted != 0 ? "existed" : "did not exist");
        failures = 1;
    }
    dlclose(plugin);
    return failures;
}

/* One load, start, end and unload: 0, or what failed. */
static int RunOnce(const char* path, const char* home, int cycle)
{
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* kept;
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
    } else if (pluginPath != NULL) {
        failures += ConnectThroughPlugin(cycle);
    }
    if (exitLibrary() != MVIC_SUCCESS) {
        printf("cycle %d: the library did not end\n", cycle);
        failures = 1;
    }
    if (dlclose(library) != 0) {
        printf("cycle %d: %s\n", cycle, dlerror());
        return 1;
    }
    kept = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (kept != NULL) {
        dlclose(kept);
    }
    if (pluginPath == NULL && kept != NULL) {
        printf("cycle %d: the library stayed loaded\n", cycle);
        failures = 1;
    } else if (pluginPath != NULL && kept == NULL) {
        printf("cycle %d: the library was unloaded under its server\n", cycle);
        failures = 1;
    }
    return failures;
}

int main(int argc, char** argv)
{
    /* A round that crashes still shows what the rounds before it found. */
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc > 3) {
        pluginPath = argv[3];
    }
    return RunUnloadingHostRounds(argc, argv, "home folder", 3, &RunOnce);
}
