/* Compiled as strict C99 with warnings as errors: the public header must be
 * usable from C programs. */
#include "MvMeasStd.h"

int MvMeasHeaderC99FunctionCount(void);

int MvMeasHeaderC99FunctionCount(void)
{
    ViInt32 count = 0;
    char name[32];
    if (MvMeasNumFunctions(&count) != MVMEAS_SUCCESS ||
        MvMeasFuncName(0, name, (ViInt32)sizeof name) != MVMEAS_SUCCESS) {
        return -1;
    }
    return (int)count;
}
