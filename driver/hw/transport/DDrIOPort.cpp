#include "DDrIOPort.h"

#include "DDrIOPosixPort.h"

DDrIOPort& DDrIOPort::System()
{
    static DDrIOPosixPort port;
    return port;
}
