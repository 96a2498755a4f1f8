#pragma once

#include "PartsTestBoard.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "TRcCalibratorA.h"
#include "TRcChanDesc.h"
#include "TestRcSetups.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A board's trigger controller of some kind over a descriptor the test sets
// first, with the setups of a one-module instrument whose trigger sources
// (the four channels, internal 0 to 3, and both external inputs) and
// channel setups the test fills.
template <typename Cntrl> class TriggerTestRig : public PartsTestBoard
{
public:
    TriggerTestRig() { desc.values.trigClasses = 0x7; }

    Cntrl& Make()
    {
        if (!cntrl) {
            setup = std::make_unique<TestRcInstrSetup>(setupList, desc);
            for (int32_t channel = 0; channel < 4; ++channel) {
                channels.emplace_back(desc, desc, nullptr, channel, 1, -1);
            }
            trigIn = std::make_unique<TRcChanDesc>(desc, desc, nullptr, -1, 1, -1);
            trigIn2 = std::make_unique<TRcChanDesc>(desc, desc, nullptr, -2, 1, -1);
            trigInSetupDesc = std::make_unique<TRcChanDesc>(desc, desc, nullptr, -1, 1, -2);
            for (const TRcChanDesc& channel : channels) {
                sources.push_back(&setup->trigger.AddInternal(0, channel));
            }
            sources.push_back(&setup->trigger.AddExternal(0, *trigIn));
            sources.push_back(&setup->trigger.AddExternal(0, *trigIn2));
            cntrl = std::make_unique<Cntrl>(parts, calParts, timers, calDesc, desc, desc, *trigIn, *trigIn2,
                                            &device.GetControl());
            cntrl->AddToLoadLists(&device.GetControl());
        }
        return *cntrl;
    }
    TestTriggerSource& Source(int32_t index)
    {
        return *sources.at(static_cast<size_t>(index < 0 ? 3 - index : index));
    }
    // Only the source drives the trigger.
    TestTriggerSource& Current(int32_t index)
    {
        for (TestTriggerSource* source : sources) {
            source->SetEnabled(false);
        }
        Source(index).SetEnabled(true);
        return Source(index);
    }
    // A published setup of the channel at a full scale. The external
    // input's (-1) is published under the user number -2, where its offset
    // can be written by name too.
    TRcChannelSetup& ChannelAt(int32_t index, double volts)
    {
        const TRcChanDesc& chanDesc = index < 0 ? *trigInSetupDesc : channels.at(static_cast<size_t>(index));
        TRcChannelSetup& channel = setup->AddChannel(chanDesc);
        setupList.SetAttrDouble(chanDesc.GetUserChanNbr(), "chFullScale", volts, false);
        channel.Update();
        return channel;
    }
    // The words the coding of the new setup writes.
    std::vector<std::string> Coded(uint32_t* settling = nullptr)
    {
        HW_ListExec list("setup");
        const DDrSettlingTime time = cntrl->ConfigureForNewSetup(&list, *setup, calibrator, setup->conf);
        if (settling != nullptr) {
            *settling = time.Get();
        }
        device.TakeTrace();
        list.Execute(device);
        std::vector<std::string> trace = device.TakeTrace();
        if (!trace.empty() && trace.back().rfind("sleep", 0) == 0) {
            trace.pop_back();
        }
        return trace;
    }
    // The trigger-input use (register 0xA08) of the first external input on
    // a board that can start on the trigger: without, with start on the
    // trigger on the positive and on the negative slope, in repeat mode.
    std::vector<std::string> UsageSequence()
    {
        desc.values.hasStartOnTrig = true;
        desc.values.canFeedFPGA = true;
        Make();
        TestTriggerSource& source = Current(-1);
        std::vector<std::string> words{Line(Coded(), 0xA08)};
        setup->acq.SetAcqModeFlags(TRcDescBoardA::FlagStartOnTrig);
        setup->Update();
        words.push_back(Line(Coded(), 0xA08));
        source.m_trigSlope = 1;
        words.push_back(Line(Coded(), 0xA08));
        setup->acq.SetAcqMode(1);
        setup->acq.SetAcqModeFlags(TRcDescBoardA::FlagNormal);
        setup->Update();
        words.push_back(Line(Coded(), 0xA08));
        return words;
    }
    // The word written to the address, empty when none.
    std::string Line(const std::vector<std::string>& trace, uint32_t address) const
    {
        return TestTraceDevice::WrittenTo(trace, address);
    }

    const TRcCalibratorA* calibrator = nullptr;
    std::unique_ptr<TestRcInstrSetup> setup;
    std::vector<TRcChanDesc> channels;
    std::unique_ptr<TRcChanDesc> trigIn;
    std::unique_ptr<TRcChanDesc> trigIn2;
    std::unique_ptr<TRcChanDesc> trigInSetupDesc;
    std::vector<TestTriggerSource*> sources;
    std::unique_ptr<Cntrl> cntrl;
};
