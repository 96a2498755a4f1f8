/* Built against the installed tree: the header compiles as C99 and the
 * library links and loads with the libraries it needs; a text option
 * without a text is refused. */
#include "MvISl5.h"

int main(void)
{
    return MvIC_SetStringOptions(0, NULL) == MVIC_ERR_NULL_TEXT ? 0 : 1;
}
