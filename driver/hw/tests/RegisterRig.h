#pragma once

#include "DDrIOCtl.h"
#include "TestKmodRig.h"

#include <algorithm>

// A PCI module opened through the kernel module's stand-in, for the register
// model's tests.
class RegisterRig
{
public:
    explicit RegisterRig(kmod::KernelModule::Layout layout = kmod::KernelModule::Layout::PerDeviceNodes)
        : rig(layout, 2)
    {
        rig.Find();
        device = &rig.OpenDevice(0);
        rig.kernel.ClearJournal();
    }

    pcimodel::PciModule& Module() { return *rig.modules[0]; }

    uint32_t Direct(uint32_t address)
    {
        uint32_t value = 0;
        Module().ReadDirect(address, value);
        return value;
    }

    std::vector<kmod::KernelModule::Request> ListRequests() const
    {
        std::vector<kmod::KernelModule::Request> lists;
        for (const auto& request : rig.kernel.Journal()) {
            if (DDrIOCtl::RequestOf(request.code) == IOCTL_READ_WRITE) {
                lists.push_back(request);
            }
        }
        return lists;
    }

    TestKmodRig rig;
    TestKmodDevice* device;
};
