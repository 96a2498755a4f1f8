#pragma once

#include "HW_Control.h"
#include "HW_RegisterA.h"
#include "PartsTestBoard.h"
#include "TRcCal.h"
#include "TRcBoardDelay.h"
#include "TRcCalAdcMap.h"
#include "TRcCalDelayMap.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDigitizerCntrlA.h"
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
    // delaySet: the delay constants of the board's converters.
    explicit Sb1ControlsRig(TRcCalibratorDelay::CalConstants delaySet = 6)
        : delayMap{list,
                   parts,
                   TRcCal::IdBoard_CalDelay,
                   *timers.Get(TRcCalTimers::TimerDelay),
                   WithDelaySet(calDesc, delaySet),
                   desc}
    {
        setup = std::make_unique<TestRcInstrSetup>(setupList, desc);
    }

    HW_Control& Control() { return device.GetControl(); }
    // The trace of a load of the named list.
    std::vector<std::string> Load(const char* name)
    {
        device.TakeTrace();
        Control().Load(name);
        return device.TakeTrace();
    }
    // The writes of a load of the list from the address up (the digitizer
    // controls' DACs above their memory controllers' registers).
    std::vector<std::string> WritesFrom(const char* name, uint32_t lowest)
    {
        std::vector<std::string> writes;
        for (const std::string& line : Load(name)) {
            if (std::stoul(line.substr(2, 4), nullptr, 16) >= lowest) {
                writes.push_back(line);
            }
        }
        return writes;
    }
    // Codes a digitizer control for the rig's setups and its channel's.
    void Code(TRcDigitizerCntrlA& cntrl, const TRcChannelSetup& channel, const TRcBoardConfA& conf)
    {
        setup->Update();
        cntrl.ConfigureForNewSetup(channel, setup->luv, *setup->tb, conf, nullptr, setup->zkbus,
                                   setup->trigger, setup->acq, TRcBoardDelay());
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
    // Set 6, the standard digitizers' 8-bit delay DACs, is uncalibrated at
    // code 128.
    static const TestCalDesc& WithDelaySet(TestCalDesc& calibration, TRcCalibratorDelay::CalConstants set)
    {
        calibration.values.delay = set;
        return calibration;
    }
    TRcCalDelayMap delayMap;
    std::unique_ptr<TestRcInstrSetup> setup;
};
