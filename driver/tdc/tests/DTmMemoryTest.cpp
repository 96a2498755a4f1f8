#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "DTmMemoryCntrlTDC.h"
#include "DTmMemorySetupStd.h"
#include "DTmParametersTDC.h"
#include "DTmTestDesc.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

class MemoryRig
{
public:
    explicit MemoryRig(const char* model = "JR576")
        : desc(MakeTdcDesc(model)), setup(*desc, list), cntrl(list, *desc, device.GetControl())
    {
        cntrl.AddToLoadLists(&device.GetControl());
        device.TakeTrace();
    }

    // The setup's parameters staged and loaded: the words of "Setup".
    Trace Loaded()
    {
        DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
        setup.MakeParameters(parameters);
        cntrl.MakeSetup(parameters);
        device.TakeTrace();
        device.GetControl().Load("Setup");
        return device.TakeTrace();
    }

    std::unique_ptr<DTmDesc> desc;
    TestTraceDevice device{DDrDevice::BusSimulated};
    UTlAttrList list{1};
    DTmMemorySetupStd setup;
    DTmMemoryCntrlTDC cntrl;
};

TEST(DTmMemorySetupStd, AttributesWithTheirDefaultsAndRanges)
{
    MemoryRig rig;
    EXPECT_EQ(rig.setup.GetSwitchEnable(), 1);
    EXPECT_EQ(rig.setup.GetNbrEventSwitch(), 10000);
    EXPECT_EQ(rig.setup.GetMemSizeSwitch(), 0x7FFFFC);
    EXPECT_NE(FindAttribute(rig.list, "tcSwitchEnable"), nullptr);
    EXPECT_EQ(rig.setup.SetNbrEventSwitch(0x100001).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(rig.setup.GetNbrEventSwitch(), 0x100000);
    EXPECT_EQ(rig.setup.SetMemSizeSwitch(100).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(rig.setup.GetMemSizeSwitch(), 192);
    EXPECT_EQ(rig.setup.SetSwitchEnable(2).GetCode(), 0);
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    EXPECT_EQ(rig.setup.MakeParameters(parameters), 0);
    EXPECT_EQ(parameters.switchEnable, 4);
    EXPECT_EQ(parameters.countEvent, 0x100000);
    EXPECT_EQ(parameters.sizeMemory, 192);

    DTmMemorySetup none;
    DTmParametersTDC untouched = DTmParametersTDC::MakeDefault();
    EXPECT_EQ(none.MakeParameters(untouched), 0);
    EXPECT_EQ(untouched.switchEnable, 0);
}

TEST(DTmMemorySetupStd, DestructionTakesTheAttributesOut)
{
    UTlAttrList list{1};
    const auto desc = MakeTdcDesc("JR576");
    {
        DTmMemorySetupStd setup(*desc, list);
        EXPECT_NE(FindAttribute(list, "tcCountEventSwitch"), nullptr);
    }
    EXPECT_EQ(FindAttribute(list, "tcCountEventSwitch"), nullptr);
    EXPECT_EQ(FindAttribute(list, "tcSizeMemorySwitch"), nullptr);
}

struct SwitchCase
{
    int32_t index;
    int32_t events;
    int32_t bytes;
    Trace words;
};

TEST(DTmMemoryCntrlTDC, SetupWordsOfEachSwitch)
{
    const SwitchCase table[] = {
        {0, 10000, 0x7FFFFC, {"W 21A0 00001000", "W 21B8 00002710", "W 21BC 001FFFFF"}},
        {2, 10000, 192, {"W 21A0 00002000", "W 21B8 00002710", "W 21BC 0000002F"}},
        {2, 10000, 0x7FFFFC, {"W 21A0 00002000", "W 21B8 00002710", "W 21BC 001FFFFE"}},
        {1, 0xFFFFF, 192, {"W 21A0 00004000", "W 21B8 000FFFFF", "W 21BC 001FFFFF"}},
        // The largest count the attribute admits is one more than the field
        // holds: the field's largest count is written, not 0.
        {1, 0x100000, 192, {"W 21A0 00004000", "W 21B8 000FFFFF", "W 21BC 001FFFFF"}},
    };
    for (const SwitchCase& row : table) {
        MemoryRig rig;
        rig.setup.SetSwitchEnable(row.index);
        rig.setup.SetNbrEventSwitch(row.events);
        rig.setup.SetMemSizeSwitch(row.bytes);
        EXPECT_EQ(rig.Loaded(), row.words) << row.index << " " << row.events << " " << row.bytes;
        EXPECT_EQ(rig.setup.GetNbrEventSwitch(), row.events);
    }
}

TEST(DTmMemoryCntrlTDC, RearmAndStartToggleTheRequestBit)
{
    MemoryRig rig;
    rig.Loaded();
    rig.cntrl.MakeRearm();
    rig.device.GetControl().Load("Rearm");
    rig.cntrl.MakeStart();
    rig.device.GetControl().Load("Start");
    rig.cntrl.MakeRearm();
    rig.device.GetControl().Load("Switch");
    EXPECT_EQ(rig.device.TakeTrace(), (Trace{"W 21A0 0000C000", "W 21A0 00004000", "W 21A0 0000C000"}));
    rig.device.Script(0x21AC, {1u << 24, 0});
    rig.device.GetControl().Read("Status");
    EXPECT_FALSE(rig.cntrl.IsSwitchReady());
    rig.device.GetControl().Read("Status");
    EXPECT_TRUE(rig.cntrl.IsSwitchReady());
}

struct SelfCheckCase
{
    const char* name;
    std::vector<uint32_t> status1;
    int32_t code;
    size_t polls;
};

// The self-check's four ends: passed, failed, never finished in 500 polls,
// and a module without a testable memory.
TEST(DTmMemoryCntrlTDC, SelfCheckEnds)
{
    const SelfCheckCase table[] = {
        {"passes", {0, 0, 1u << 20}, 0, 3},
        {"fails", {0, 3u << 20}, MORVANE_ERROR_SELFCHECK_MEMORY, 2},
        {"never finishes", {0}, MORVANE_ERROR_SELFCHECK_MEMORY, 500},
    };
    for (const SelfCheckCase& row : table) {
        SCOPED_TRACE(row.name);
        MemoryRig rig;
        rig.device.Script(0x21A8, row.status1);
        EXPECT_EQ(rig.cntrl.SelfCheck().GetCode(), row.code);
        const Trace trace = rig.device.TakeTrace();
        ASSERT_GE(trace.size(), 4u);
        EXPECT_EQ(Trace(trace.begin(), trace.begin() + 4),
                  (Trace{"W 21A4 55555555", "W 21A0 00000000", "W 21A4 55555555", "W 21A0 00000010"}));
        EXPECT_EQ(static_cast<size_t>(std::count(trace.begin(), trace.end(), "sleep 10000")), row.polls);
    }
    MemoryRig untested("JR596");
    EXPECT_EQ(untested.cntrl.SelfCheck().GetCode(), 0);
    EXPECT_TRUE(untested.device.TakeTrace().empty());
}

} // namespace
