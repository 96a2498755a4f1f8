#pragma once

#include "DDrIOMmapDevice.h"

// A module behind the Sbs bridge back end: its end-of-processing wait
// answers at once.
class DDrIOSbsDevice : public DDrIOMmapDevice
{
public:
    using DDrIOMmapDevice::DDrIOMmapDevice;

protected:
    uint32_t WaitProcEnd(const Control& /*control*/) override { return Success; }
};
