#include "TestWiredTimebase.h"

DDrStatus TestWiredTimebase::ForceTriggerHWLike(const HWTrigType&)
{
    ++nbrForced;
    if (fired) {
        fired();
    }
    return DDrStatus();
}
