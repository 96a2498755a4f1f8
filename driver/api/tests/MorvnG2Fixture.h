#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AWgFamily.h"
#include "MvDrvG2.h"
#include "MvDriverFolderFixture.h"
#include "MvStatusCodes.h"
#include "TRcFamilySb1.h"

// The driver's folder for the simulated generators, with the bit file each
// loads; the product's sync-bus-1 and generator families are entered.
class MorvnG2Fixture : public MvDriverFolderFixture
{
public:
    static constexpr const char* Options = "simulate=1,Cal=0,NoSleep=1";

protected:
    void SetUp() override
    {
        EnterFolder({"NF866DefaultFPGA1", "NF863DefaultFPGA1"});
        TRcFamilySb1::Register();
        AWgFamily::Register();
    }

    void TearDown() override
    {
        MorvnG2_closeAll();
        MvDriverFolderFixture::TearDown();
    }

    // Without the kernel module the search reports that it found no access;
    // the simulated module opens all the same.
    static ViSession Open(const char* model, const char* options = Options)
    {
        ViSession handle = 0;
        const std::string resource = std::string("PCI::") + model;
        const ViStatus open = MorvnG2_InitWithOptions(resource.c_str(), 0, 0, options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_NE(handle, 0u);
        return handle;
    }
};
