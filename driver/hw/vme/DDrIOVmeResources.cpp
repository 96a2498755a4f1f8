#include "DDrIOVmeResources.h"

#include "DDrIOResources.h"

namespace {

uint32_t LowBits(const uint8_t* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace

DDrIOResources DDrIOVmeResources::Reply() const
{
    DDrIOResources reply;
    reply.controlPhysical = windows[0].busAddress;
    reply.controlAddress = LowBits(windows[0].pointer);
    reply.controlSize = windows[0].size;
    reply.directPhysical = windows[1].busAddress;
    reply.directAddress = LowBits(windows[1].pointer);
    reply.directSize = windows[1].size;
    reply.bus = bus;
    reply.slot = slot;
    reply.server = server;
    reply.location = name;
    return reply;
}
