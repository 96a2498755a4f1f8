#pragma once

#include <gtest/gtest.h>

#include "DDrIOInterface.h"
#include "DTmFamily.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvStatusCodes.h"

// The time-to-digital family entered in the factory tables, and simulated
// converters opened through the C interface; everything is closed after each
// test.
class MorvnT3Fixture : public testing::Test
{
protected:
    void SetUp() override { DTmFamily::Register(); }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrIOInterface::Delete(false);
    }

    // Without the kernel module the search reports that it found no access;
    // the simulated module opens all the same.
    static ViSession Open(const char* resource)
    {
        ViSession handle = 0;
        const ViStatus open = Morvn_InitWithOptions(resource, 0, 0, "simulate=1,Cal=0,NoSleep=1", &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_NE(handle, 0u);
        return handle;
    }

public:
    // A read request of an array, its size in bytes, a data type and a read
    // mode.
    static MvT3ReadParameters Request(void* array, ViUInt32 bytes, ViInt32 dataType, ViInt32 readMode)
    {
        MvT3ReadParameters request{};
        request.dataArray = array;
        request.dataSizeInBytes = bytes;
        request.dataType = dataType;
        request.readMode = readMode;
        return request;
    }
};
