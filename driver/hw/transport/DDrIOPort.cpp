#include "DDrIOPort.h"

#include "DDrIOPosixPort.h"

// Never destroyed: a device layer may be built again after a program's exit
// handler closed the driver, when another thread (an in-process server's
// machine) still calls on its instrument while exit() runs the destructors of
// statics.
DDrIOPort& DDrIOPort::System()
{
    static DDrIOPosixPort* const port = new DDrIOPosixPort;
    return *port;
}
