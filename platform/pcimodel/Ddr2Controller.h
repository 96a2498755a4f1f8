#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>

namespace pcimodel {

// A DDR2 controller inside a module's FPGA, behind whatever registers its
// firmware gives it: eight byte lanes whose X and Y delays follow the step
// commands (a reset puts them at 7 and 10), a self-test that fails the lanes
// whose delays lie outside the pass map, the configuration read-back, the
// start, the self-test error counter and the access lock.
struct Ddr2Controller
{
    struct LaneDelays
    {
        int8_t x = 0;
        int8_t y = 0;
        bool operator==(const LaneDelays&) const = default;
    };
    using Delays = std::array<LaneDelays, 8>;

    enum Role
    {
        Control,
        Status,
        Configuration,
        ErrorCount,
        Dcm
    };

    std::function<bool(uint32_t lane, int32_t x, int32_t y)> pass = [](uint32_t, int32_t, int32_t) {
        return true;
    };
    Delays delays{};
    bool grantLock = true;
    uint32_t dcm = 0xBF000F;
    std::function<void()> onSelfTest;
    int32_t selfTests = 0;
    // A self-test engine that cannot run answers bit 10 and no result; one
    // that never ends keeps bit 8 set and gives no result either.
    bool selfTestRuns = true;
    bool selfTestEnds = true;
    // Step commands per request of the device.
    std::map<uint32_t, int32_t> stepsPerRequest;

    bool initialised = false;
    bool locked = false;
    uint32_t failed = 0;

    uint32_t FailedLanes() const
    {
        uint32_t mask = 0;
        for (uint32_t lane = 0; lane < 8; ++lane) {
            if (!pass(lane, delays[lane].x, delays[lane].y)) {
                mask |= 1u << lane;
            }
        }
        return mask;
    }
    void Write(Role role, uint32_t value, uint32_t request)
    {
        if (role != Control) {
            return;
        }
        const uint32_t lane = (value >> 16) & 7;
        if ((value & 0xFF000000) == 0xFF000000) {
            delays[lane].x = static_cast<int8_t>(delays[lane].x + ((value & 0x400000) != 0 ? 1 : -1));
            ++stepsPerRequest[request];
        } else if ((value & 0x300000) != 0) {
            delays[lane].y = static_cast<int8_t>(delays[lane].y + ((value & 0x100000) != 0 ? 1 : -1));
            ++stepsPerRequest[request];
        } else if ((value & 0x80000) != 0) {
            delays[lane] = {7, 10};
        } else if (value == 0x1) {
            initialised = true;
        } else if (value == 0x400) {
            locked = grantLock;
        } else if (value == 0x800) {
            locked = false;
        } else if (value == 0x238 || value == 0x38) {
            ++selfTests;
            failed = FailedLanes();
            if (onSelfTest) {
                onSelfTest();
            }
        }
    }
    uint32_t Read(Role role) const
    {
        switch (role) {
        case Status: {
            const uint32_t state = (initialised ? 1u : 0u) | (locked ? 1u << 12 : 0u);
            if (!selfTestRuns) {
                return state | 1u << 10;
            }
            if (!selfTestEnds) {
                return state | 1u << 8;
            }
            return state | (failed == 0 ? 1u << 9 : 0u) | failed << 16;
        }
        case Configuration:
            return 0x56;
        case ErrorCount:
            return static_cast<uint32_t>(std::popcount(failed));
        case Dcm:
            return dcm;
        default:
            return 0;
        }
    }
};

} // namespace pcimodel
