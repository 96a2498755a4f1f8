#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DDrAlmaNode.h"
#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "Glt9066Card.h"
#include "KernelModule.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TestKmodPort.h"
#include "TestModuleImage.h"
#include "TestVmeRig.h"
#include "TestWaitClock.h"

// A crate of one GLT9066 carrier card carrying a model's descriptor image,
// reached by the library through the VME bridge and the kernel module; the
// FPGA images of flash slot 7 (both FPGAs) in its flash.
class TestGltCrate
{
public:
    TestGltCrate(const char* model, int32_t serial, vmemodel::Glt9066Card::Mezzanine mezzanine)
        : m_serial(serial), card{vme.modules[0], mezzanine}
    {
        Morvn_closeAll();
        DDrMgrDelete();
        MvDrvLibrary::Register();
        TestModuleImage::Store(*vme.modules[0], TestModuleImage::Of(model, serial));
        card.Flash().SetZone(6, {1, 2, 3});
        card.Flash().SetZone(13, {1, 2, 3});
        DDrIOInterface::Delete(false);
        DDrIOInterface::Get()->SetVmeBridgePort(vme.port);
        DDrIOInterface::Get()->SetKernelModulePort(kernelPort);
    }

    ~TestGltCrate()
    {
        EXPECT_EQ(VI_SUCCESS, Morvn_closeAll());
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrAlmaNode::SetProcessPort(nullptr);
    }

    TestGltCrate(const TestGltCrate&) = delete;
    TestGltCrate& operator=(const TestGltCrate&) = delete;

    // The module opened by its serial number.
    ViSession Open(const char* options) const
    {
        ViSession handle = 0;
        const ViStatus opened = MorvnD1_InitWithOptions(("PCI::SER" + std::to_string(m_serial)).c_str(),
                                                        VI_FALSE, VI_FALSE, options, &handle);
        EXPECT_EQ(VI_SUCCESS, opened) << std::hex << opened;
        return handle;
    }

    // One record of that many samples acquired and waited for; the samples
    // it keeps.
    static ViStatus AcquireOne(ViSession handle, ViInt32 samples, ViInt32* kept)
    {
        EXPECT_LE(MorvnD1_configMemory(handle, samples, 1), MORVANE_WARN_SETUP_ADAPTED);
        const ViStatus acquired = MorvnD1_acquire(handle);
        if (acquired != VI_SUCCESS) {
            return acquired;
        }
        EXPECT_EQ(VI_SUCCESS, MorvnD1_waitForEndOfAcquisition(handle, 1000));
        ViInt32 segments = 0;
        EXPECT_EQ(VI_SUCCESS, MorvnD1_getMemory(handle, kept, &segments));
        return acquired;
    }

private:
    int32_t m_serial;

public:
    const TestWaitClock clock;
    TestVmeRig vme{{3}};
    vmemodel::Glt9066Card card;
    kmod::KernelModule kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort kernelPort{kernel};
};
