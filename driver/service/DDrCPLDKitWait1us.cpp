#include "DDrCPLDWrapper.h"
#include "DDrLogicDevCPLDProg.h"
#include "JtagKit.h"

// Kept apart from the register lists' Wait1us, whose name it shares.
extern "C" void Wait1us(int32_t microseconds)
{
    if (DDrLogicDevCPLDProg* player = BoundPlayer()) {
        player->Wait1us(microseconds);
    }
}
