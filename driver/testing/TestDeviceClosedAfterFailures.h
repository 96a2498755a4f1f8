#pragma once

#include "DDrDevice.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

// Calls, each by name, that open the device for their work when it is
// closed.
using TestDeviceCalls = std::vector<std::pair<const char*, std::function<DDrStatus()>>>;

// Runs each call on the closed device with its allocations failing one by
// one in turn, and expects the device closed again after every run: one
// left open counts as a module in use, which the automatic definition
// passes over. Each call must meet at least one allocation.
inline void ExpectTheDeviceClosedAfterEachFailure(DDrDevice& device, const TestDeviceCalls& calls)
{
    for (const auto& [name, call] : calls) {
        device.Close();
        const long failures = failing_allocations::EachAllocationFailing(call, [&](long number) {
            EXPECT_FALSE(device.IsOpen()) << name << ", allocation " << number;
            device.Close();
        });
        EXPECT_GT(failures, 0) << name;
        EXPECT_FALSE(device.IsOpen()) << name;
    }
}
