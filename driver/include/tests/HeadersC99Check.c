/* Compiled as C99: shows that the public headers are plain C, and checks at
 * run time that the fixed-width types have the widths the interface needs. */
#include "MvExport.h"
#include "MvStatusCodes.h"
#include "MvVisaTypes.h"

#include <stdio.h>

static int check(int condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "failed: %s\n", what);
    }
    return condition ? 0 : 1;
}

int main(void)
{
    int failures = 0;
    ViStatus timeout = VI_ERROR_TMO;
    failures += check(sizeof(ViInt32) == 4, "ViInt32 is 32 bits");
    failures += check(sizeof(ViUInt32) == 4, "ViUInt32 is 32 bits");
    failures += check(sizeof(ViStatus) == 4, "ViStatus is 32 bits");
    failures += check(sizeof(ViSession) == 4, "ViSession is 32 bits");
    failures += check(sizeof(ViInt64) == 8, "ViInt64 is 64 bits");
    failures += check(sizeof(ViReal64) == 8, "ViReal64 is 64 bits");
    failures += check(sizeof(ViBoolean) == 2, "ViBoolean is 16 bits");
    failures += check(VI_SUCCESS == 0, "VI_SUCCESS is 0");
    failures += check(timeout < 0, "errors are negative as signed 32-bit values");
    failures += check((ViUInt32)timeout == 0xBFFF0015u, "VI_ERROR_TMO keeps its 32-bit value");
    failures += check(MORVANE_WARN_SETUP_ADAPTED > 0, "warnings are positive");
    printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
