#pragma once

#include <gtest/gtest.h>

#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestTraceDevice.h"

#include <utility>

// What a coding gives after a load of the list that the module refused
// (the device fails the load's first request), then after a load it took:
// a load sets the registers' loaded values before it sends them, so only
// their unknown state tells what the refused one left behind.
template <typename Coding>
auto AfterARefusedLoad(TestTraceDevice& device, Coding code, const char* list = "FullSetup")
{
    HW_Control& control = device.GetControl();
    device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(control.Load(list), MORVANE_ERROR_IO_WRITE);
    const auto refused = code();
    EXPECT_EQ(control.Load(list), VI_SUCCESS);
    return std::pair{refused, code()};
}
