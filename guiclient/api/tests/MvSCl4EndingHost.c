/* A C99 host of the GUI client library, on the in-process server with its
 * simulated instruments, whose worker thread is inside a call of the library
 * (a save of the configuration, which keeps the folder it saved in) while
 * the main thread ends the process with exit. The argument is the base
 * folder. */
#include "EndingHostCalls.h"
#include "MvSCl4.h"

#include <stdio.h>

static char path[4096];

static void SaveTheConfiguration(void)
{
    MvSC_SaveConfigurationToFile(path);
}

int main(int argc, char** argv)
{
    const char* folder = NULL;
    if (argc != 2) {
        fprintf(stderr, "usage: MvSCl4EndingHost folder\n");
        return 2;
    }
    folder = argv[1];
    snprintf(path, sizeof path, "%s/ending.MvConfig", folder);
    if (MvSC_SetStringOptions(6, "MvUnloadingHost") != MVSC_SUCCESS ||
        MvSC_Initialize(folder) != MVSC_SUCCESS || MvSC_SetOptions(3, 1) != MVSC_SUCCESS ||
        MvSC_StartLocalServer("[o=[simulation=1]]") != MVSC_SUCCESS ||
        MvSC_SaveConfigurationToFile(path) != MVSC_SUCCESS || EndWhileCalling(&SaveTheConfiguration) != 0) {
        fprintf(stderr, "Cannot start the GUI client library\n");
        return 1;
    }
    return 0;
}
