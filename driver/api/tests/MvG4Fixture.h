#pragma once

#include <gtest/gtest.h>

#include <string>

#include "MvDrvG4.h"
#include "MvDrvLibrary.h"
#include "MvDriverFolderFixture.h"
#include "MvStatusCodes.h"

// The driver's folder for the simulated third-generation generators, with
// the bit files their FPGAs load; the library's families are entered.
class MvG4Fixture : public MvDriverFolderFixture
{
public:
    static constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

protected:
    void SetUp() override
    {
        std::vector<std::string> files;
        for (const char* model : {"QNT9066", "ZNT8966", "XNT9966", "KX858"}) {
            for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
                files.push_back(std::string(model) + fpga);
            }
        }
        EnterFolder(files);
        MvDrvLibrary::Register();
    }

    // Without the kernel module the search reports that it found no access;
    // the simulated module opens all the same.
    static ViSession Open(const char* model, const char* options = Options)
    {
        ViSession handle = 0;
        std::string resource = std::string("PCI::") + model;
        const ViStatus open = MvG4_InitWithOptions(resource.data(), 0, 0, options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_NE(handle, 0u);
        return handle;
    }
};
