/* Built against the installed tree: the header compiles as C99 and the
 * library links and loads; ending a library that was never started is
 * harmless. */
#include "MvSCl4.h"

int main(void)
{
    return MvSC_Exit() == MVSC_SUCCESS ? 0 : 1;
}
