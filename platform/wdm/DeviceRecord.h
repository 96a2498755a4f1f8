#pragma once

#include "SecurityDescriptor.h"
#include "WdmTypes.h"

#include <memory>

namespace wdm {

class BusDevice;

// What the stand-in's object manager keeps of one device object beside the
// fields a driver reads: who may open it, the references that keep a
// deleted object alive, and the bus device behind a physical device object.
class DeviceRecord
{
public:
    SecurityDescriptor security;
    BusDevice* bus = nullptr;
    PDEVICE_OBJECT attachedTo = nullptr;
    bool deleted = false;
    int references = 0;
    POWER_STATE devicePower{};
    ULONG powerRequests = 0;
    ULONG powerStarts = 0;
    std::unique_ptr<unsigned char[]> extension;
};

} // namespace wdm
