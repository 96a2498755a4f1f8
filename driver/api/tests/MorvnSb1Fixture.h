#pragma once

#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TestSb1Family.h"

// The test family's simulated "KX823", a digitizing instrument, opened
// through the C interface for each test and closed with all others after it.
class MorvnSb1Fixture : public testing::Test
{
protected:
    void SetUp() override { m_handle = Open(); }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrIOInterface::Delete(false);
    }

    // Without the kernel module the search reports that it found no access;
    // the simulated module opens all the same.
    static ViSession Open()
    {
        ViSession handle = 0;
        const ViStatus open =
            Morvn_InitWithOptions("PCI::KX823", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
        EXPECT_NE(handle, 0u);
        return handle;
    }

    TestSb1Family m_family;
    ViSession m_handle = 0;
    ViInt32 m_long = 0;
    ViReal64 m_real = 0.0;
};
