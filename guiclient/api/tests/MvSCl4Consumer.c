/* A C99 host of the GUI client library without an application object of
 * its own: start, a refused second start, end, and a second cycle. */
#include "MvSCl4.h"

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
    const ViChar* base = argc > 1 ? argv[1] : NULL;
    int failures = 0;
    int cycle;
    for (cycle = 0; cycle < 2; ++cycle) {
        failures += Check("MvSC_Initialize", MvSC_Initialize(base), MVSC_SUCCESS);
        failures += Check("MvSC_Initialize again", MvSC_Initialize(base), MVSC_ERR_ALREADY_INITIALISED);
        failures += Check("MvSC_Exit", MvSC_Exit(), MVSC_SUCCESS);
    }
    failures += Check("MvSC_Exit not started", MvSC_Exit(), MVSC_SUCCESS);
    return failures == 0 ? 0 : 1;
}
