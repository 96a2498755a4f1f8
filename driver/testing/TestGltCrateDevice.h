#pragma once

#include "Glt9066Card.h"
#include "KernelModule.h"
#include "TestKmodPort.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

class DDrDeviceVme;

// A GLT9066 carrier in slot 3 of a modelled crate, found by a search of the
// I/O interface as a program finds it: `device` is its VME device (null when
// the search missed it). The interface is made afresh, so its safety lock is
// on, and deleted at the end. Waits run on the test clock.
class TestGltCrateDevice
{
public:
    explicit TestGltCrateDevice(vmemodel::Glt9066Card::Mezzanine mezzanine);
    ~TestGltCrateDevice();
    TestGltCrateDevice(const TestGltCrateDevice&) = delete;
    TestGltCrateDevice& operator=(const TestGltCrateDevice&) = delete;

    const TestWaitClock clock;
    TestVmeRig rig{{3}};
    vmemodel::Glt9066Card card;
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort kernelPort{kernel};
    DDrDeviceVme* device = nullptr;
};
