#pragma once

#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "PartsTestBoard.h"
#include "TRcCal.h"
#include "TRcCalAdcMap.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestRcSetups.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What the part controls of a sync-bus-1 board are made with: the parts'
// test board with its ADC calibration map, and the setups of a one-module
// instrument the controls are coded from.
struct Sb1ControlsRig : PartsTestBoard
{
    Sb1ControlsRig() { setup = std::make_unique<TestRcInstrSetup>(setupList, desc); }

    HW_Control& Control() { return device.GetControl(); }
    // The trace of a load of the named list.
    std::vector<std::string> Load(const char* name)
    {
        device.TakeTrace();
        Control().Load(name);
        return device.TakeTrace();
    }
    // A published setup of a channel of the descriptor.
    TRcChannelSetup& AddChannel(const TRcChanDesc& chanDesc) { return setup->AddChannel(chanDesc); }

    // Requests a channel's settings and makes them coherent.
    static void Select(TRcChannelSetup& channel, MvCouplAndImp couplAndImp, MvFixedFS fullScale,
                       double offset, int32_t input, MvBandWidthLimit bwLimit)
    {
        channel.SetOldCouplAndImp(couplAndImp);
        channel.SetFullScale(fullScale);
        channel.SetMultiInput(input);
        channel.SetBandWidthLimit(bwLimit);
        channel.SetOffset(offset);
        channel.Update();
    }
    static std::string Write(uint32_t address, uint32_t value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "W %04X %08X", address, value);
        return text;
    }

    TRcCalAdcMap adcMap{parts, TRcCal::IdBoard_CalAdcGainOffset, timers, calDesc, desc};
    std::unique_ptr<TestRcInstrSetup> setup;
};
