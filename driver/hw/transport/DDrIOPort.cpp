#include "DDrIOPort.h"

#include "DDrIOPosixPort.h"
#include "UTlKeptTable.h"

// Never destroyed by exit (an unload deletes it): a device layer may be built again after a program's exit
// handler closed the driver, when another thread (an in-process server's
// machine) still calls on its instrument while exit() runs the destructors of
// statics.
DDrIOPort& DDrIOPort::System()
{
    static DDrIOPosixPort& port = UTlKeptTable::Make<DDrIOPosixPort>();
    return port;
}
