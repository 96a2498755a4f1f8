/* A C99 host of the instrument client library that links only the shared
 * library and makes no application object of its own: two cycles of start,
 * local server, its identity and end; the calls the library refuses. */
#include "MvISl5.h"

#include <stdio.h>

static int Check(const char* what, ViStatus status, ViStatus expected)
{
    if (status != expected) {
        printf("%s: %ld, expected %ld\n", what, (long)status, (long)expected);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    const ViChar* home = argc > 1 ? argv[1] : NULL;
    int failures = 0;
    int cycle;
    failures += Check("MvIC_SetStringOptions", MvIC_SetStringOptions(0, "MvISl5Consumer"), MVIC_SUCCESS);
    for (cycle = 0; cycle < 2; ++cycle) {
        failures += Check("MvIC_Initialize", MvIC_Initialize(home), MVIC_SUCCESS);
        failures += Check("MvIC_StartLocalServer", MvIC_StartLocalServer(""), MVIC_SUCCESS);
        failures += Check("MvIC_NumServers", MvIC_NumServers(), 1);
        failures += Check("MvIC_ServerID without identity", MvIC_ServerID(0, NULL), MVIC_ERR_NULL_TEXT);
        failures += Check("MvIC_AddServer", MvIC_AddServer("127.0.0.1", 0), MVIC_ERR_NOT_AVAILABLE);
        failures += Check("MvIC_Exit", MvIC_Exit(), MVIC_SUCCESS);
    }
    return failures == 0 ? 0 : 1;
}
