#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DDrDeviceSim.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvDriverFolderFixture.h"
#include "MvStatusCodes.h"
#include "TestFailingDeviceSim.h"

// A folder holding the given bit files, in which the simulated modules of
// one family code are those of TestFailingDeviceSim, so that a test can
// refuse one of their requests; the product's simulated module is back
// after the test.
template <class Simulated> class MorvnFailingSimFixture : public MvDriverFolderFixture
{
protected:
    void Enter(int32_t familyCode, const std::vector<std::string>& bitFiles)
    {
        EnterFolder(bitFiles);
        MvDrvLibrary::Register();
        m_familyCode = familyCode;
        DDrDeviceSim::RegisterSimBoard(familyCode, &TestFailingDeviceSim<Simulated>::Make);
    }

    // A simulated module of the model opened and configured for an
    // acquisition of two segments of 256 samples at 1 ns, triggered by
    // channel 1, each channel at 1 V full scale. Without the kernel module
    // the search finds no access: the simulated module opens all the same.
    static ViSession OpenConfigured(const std::string& model)
    {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions(("PCI::" + model).c_str(), 0, 0,
                                                    "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS)
            << model << " " << std::hex << open;
        EXPECT_NE(handle, 0u);
        ViInt32 channels = 0;
        EXPECT_EQ(MorvnD1_getNbrChannels(handle, &channels), VI_SUCCESS);
        for (ViInt32 channel = 1; channel <= channels; ++channel) {
            EXPECT_EQ(MorvnD1_configVertical(handle, channel, 1.0, 0.0, 3, 0), VI_SUCCESS);
        }
        EXPECT_GE(MorvnD1_configHorizontal(handle, 1e-9, 0.0), VI_SUCCESS);
        EXPECT_GE(MorvnD1_configMemory(handle, 256, 2), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configTrigClass(handle, 0, 1, 0, 0, 0.0, 0.0), VI_SUCCESS);
        EXPECT_EQ(MorvnD1_configTrigSource(handle, 1, 0, 0, 0.0, 0.0), VI_SUCCESS);
        return handle;
    }

    void TearDown() override
    {
        TestFailingDeviceRequests::requestsToFail = 0;
        TestFailingDeviceRequests::requestCounted.clear();
        TestFailingDeviceRequests::requests.clear();
        Morvn_closeAll();
        DDrDeviceSim::RegisterSimBoard(m_familyCode, &Simulated::Make);
        MvDriverFolderFixture::TearDown();
    }

private:
    int32_t m_familyCode = DDrDeviceSim::OtherFamilies;
};
