#pragma once

#include "DDrIOMmapDevice.h"

// A module behind the Uni bridge back end: the mapped-window device as it is.
class DDrIOUniDevice : public DDrIOMmapDevice
{
public:
    using DDrIOMmapDevice::DDrIOMmapDevice;
};
