#pragma once

#include "PartsTestBoard.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TestRcBoardConf.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A channel of a board on a device that writes its accesses down, with a
// front end of a chosen kind and the channel's setup published in a list of
// its own, written by name as a client does.
class ChannelTestRig : public PartsTestBoard
{
public:
    explicit ChannelTestRig(TRcChanDesc::FrontEndType kind = 4, int32_t channel = 0, bool dualInput = false)
        : chanDesc(WithInputs(desc, dualInput), desc, nullptr, channel, 1, -1, kind),
          setup(setupList, chanDesc, Publish), conf(list)
    {
        setupList.SetAttrOption("disableUpdate", 1, nullptr);
    }

    // Coupling (0 ground, 1 DC, 2 AC), impedance (1 1 MOhm, 2 50 Ohm) and
    // full scale, made coherent.
    void Select(int32_t coupling, int32_t impedance, double volts, double offset = 0.0)
    {
        const int32_t user = chanDesc.GetUserChanNbr();
        setupList.SetAttrLong(user, "chCoupling", coupling, false);
        setupList.SetAttrLong(user, "chImpedance", impedance, false);
        setupList.SetAttrDouble(user, "chFullScale", volts, false);
        setup.Update();
        setupList.SetAttrDouble(user, "chOffset", offset, false);
        setup.Update();
    }
    std::vector<std::string> Executed(HW_ListExec& list)
    {
        device.TakeTrace();
        list.Execute(device);
        std::vector<std::string> trace = device.TakeTrace();
        if (!trace.empty() && trace.back().rfind("sleep", 0) == 0) {
            trace.pop_back();
        }
        return trace;
    }
    // The word a load list writes to the address, empty when none.
    std::string Loaded(const char* listName, uint32_t address)
    {
        device.TakeTrace();
        device.GetControl().Load(listName);
        return TestTraceDevice::WrittenTo(device.TakeTrace(), address);
    }

    static constexpr UTlSetupBase::Visibility Publish = UTlSetupBase::Visibility::Publish;

    static const TestPartsDesc& WithInputs(TestPartsDesc& desc, bool dualInput)
    {
        desc.values.dualInput = dualInput;
        return desc;
    }

    TRcChanDesc chanDesc;
    TRcChannelSetup setup;
    TestRcBoardConf conf;
};
