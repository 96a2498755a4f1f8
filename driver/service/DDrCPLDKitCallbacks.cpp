#include "DDrCPLDWrapper.h"
#include "DDrLogicDevCPLDProg.h"
#include "JtagKit.h"

// The line functions the JTAG kit calls, forwarded to the bound player. The
// kit calls them only while a player holds the binding.

extern "C" void writePort(unsigned char pins, unsigned char value)
{
    if (DDrLogicDevCPLDProg* player = BoundPlayer()) {
        player->WritePort(pins, value);
    }
}

extern "C" unsigned char readPort(void)
{
    DDrLogicDevCPLDProg* player = BoundPlayer();
    return player != nullptr ? player->ReadPort() : 0;
}

extern "C" void Progress(void)
{
    DDrLogicDevCPLDProg::Progress();
}
