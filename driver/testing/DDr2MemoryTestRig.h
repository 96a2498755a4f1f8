#pragma once

#include "DDrMemoryTestRig.h"
#include "Ddr2Controller.h"
#include "GEnMemoryDDR2Caliber.h"

#include "MvStatusCodes.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>

// A DDR2 controller inside an FPGA under calibration: the controller model
// behind the registers the variant's rig maps to it, and what the tests ask
// of its lanes.
class DDr2MemoryTestRig : public DDrMemoryTestRig
{
protected:
    using Delays = pcimodel::Ddr2Controller::Delays;

    explicit DDr2MemoryTestRig(DDrDevice::BusType bus) : DDrMemoryTestRig(bus) {}

    // Lane by lane, the memory passes inside a square around its own
    // centre.
    void PassAround(const Delays& centres, int32_t half)
    {
        controller.pass = [=](uint32_t lane, int32_t x, int32_t y) {
            return std::abs(x - centres[lane].x) <= half && std::abs(y - centres[lane].y) <= half;
        };
    }
    template <typename Memory> static GEnMemoryDDR2Caliber CaliberOf(const Memory& memory)
    {
        GEnMemoryDDR2Caliber caliber;
        memory.GetCaliber(&caliber);
        return caliber;
    }
    bool HardwareAt(const GEnMemoryDDR2Caliber& caliber) const
    {
        for (int32_t lane = 0; lane < 8; ++lane) {
            if (controller.delays[lane].x != caliber[lane].x ||
                controller.delays[lane].y != caliber[lane].y) {
                return false;
            }
        }
        return true;
    }

    // A calibration that does not succeed keeps the stored caliber, on the
    // hardware too.
    struct KeepCase
    {
        const char* name;
        std::function<void()> arrange;
        TRcCalStatus::MvCalStatus expected;
        const char* line;
    };
    template <typename Memory>
    void ExpectStoredCaliberKept(Memory& memory, const GEnMemoryDDR2Caliber& stored,
                                 std::initializer_list<KeepCase> cases)
    {
        for (const KeepCase& c : cases) {
            controller.selfTests = 0;
            controller.onSelfTest = nullptr;
            lines.clear();
            c.arrange();
            EXPECT_EQ(Calibrate(memory).Get(), c.expected) << c.name << Log();
            EXPECT_TRUE(Logged(c.line)) << c.name << Log();
            EXPECT_EQ(CaliberOf(memory), stored) << c.name;
            EXPECT_TRUE(HardwareAt(stored)) << c.name;
        }
    }
    // The lane never passes; the others pass around (10, 10).
    std::function<void()> DeadLane(uint32_t dead)
    {
        return [this, dead] {
            controller.pass = [dead](uint32_t lane, int32_t x, int32_t y) {
                return lane != dead && std::abs(x - 10) <= 4 && std::abs(y - 10) <= 4;
            };
        };
    }
    // Everything passes; the user cancels during the scan.
    std::function<void()> CancelDuringScan()
    {
        return [this] {
            controller.pass = [](uint32_t, int32_t, int32_t) { return true; };
            controller.onSelfTest = [this] {
                if (controller.selfTests == 100) {
                    progress.Cancel();
                }
            };
        };
    }
    // The lanes pass around (20, 20); the request that many requests after
    // the last scan test fails.
    std::function<void()> FailAfterScan(uint32_t requests)
    {
        return [this, requests] {
            controller.pass = [](uint32_t, int32_t x, int32_t y) {
                return std::abs(x - 20) <= 4 && std::abs(y - 20) <= 4;
            };
            controller.onSelfTest = [this, requests] {
                if (controller.selfTests == 1024) {
                    device.FailRequest(requests, MORVANE_ERROR_IO_WRITE);
                }
            };
        };
    }

    pcimodel::Ddr2Controller controller;
};
