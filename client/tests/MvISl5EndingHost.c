/* A C99 host of the instrument client library whose worker thread is inside
 * a call of the library (a change of the application's name, which assigns
 * the kept text) while the main thread ends the process with exit. The
 * argument is the home folder. */
#include "EndingHostCalls.h"
#include "MvISl5.h"

#include <stdio.h>

static void NameTheApplication(void)
{
    MvIC_SetStringOptions(0, "MvUnloadingHost");
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: MvISl5EndingHost folder\n");
        return 2;
    }
    if (MvIC_SetStringOptions(0, "MvUnloadingHost") != MVIC_SUCCESS ||
        MvIC_Initialize(argv[1]) != MVIC_SUCCESS ||
        MvIC_StartLocalServer("[o=[simulation=1]]") != MVIC_SUCCESS ||
        EndWhileCalling(&NameTheApplication) != 0) {
        fprintf(stderr, "Cannot start the instrument client library\n");
        return 1;
    }
    return 0;
}
