#pragma once

#include "DDrIOMmapDevice.h"

// A module behind the Cct bridge back end: the mapped-window device as it is.
class DDrIOCctDevice : public DDrIOMmapDevice
{
public:
    using DDrIOMmapDevice::DDrIOMmapDevice;
};
