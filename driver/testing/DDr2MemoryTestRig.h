#pragma once

#include "DDrMemoryTestRig.h"
#include "Ddr2Controller.h"
#include "GEnMemoryDDR2Caliber.h"

#include <cstdlib>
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

    pcimodel::Ddr2Controller controller;
};
