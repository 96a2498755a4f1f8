#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "PartsTestBoard.h"
#include "TRcCalDelayMap.h"
#include "TRcCalDescKX858.h"
#include "TRcClkDist_AD9512.h"
#include "TRcMezzIOSetup.h"
#include "TRcTimebaseCntrlLikeGLT.h"
#include "TestGenSetup.h"
#include "TestIniFile.h"
#include "TestRcDescField.h"
#include "UTlAttrList.h"

namespace timebase_glt_test {

using Trace = std::vector<std::string>;

// A board whose digitizer and generator channels a test sets.
class GltDesc : public TestPartsDesc
{
public:
    int32_t GetNbrOfGenChannels() const override { return generators; }
    int32_t GetNbrOfDigChannels() const override { return digitizers; }

    int32_t generators = 0;
    int32_t digitizers = 4;
};

struct GltBoard : PartsTestBoard
{
    GltDesc glt;
};

// The GLT timebase of one board on a device that writes its accesses down.
class GltTimebaseRig : public GltBoard
{
public:
    GltTimebaseRig(int32_t digitizers, int32_t generators)
    {
        glt.digitizers = digitizers;
        glt.generators = generators;
        glt.values.timebaseType = 10;
        glt.values.triggerType = 2;
        calDesc.values.delay = 6;
        TestRcDescField(glt, "extClkRn", 12000);
        setup = std::make_unique<TestGenSetup>(setupList, glt);
        cntrl = std::make_unique<TRcTimebaseCntrlLikeGLT>(parts, calParts, timers, kx858CalDesc, delayMap,
                                                          list, glt, &device.GetControl(), ini);
        cntrl->AddToLoadLists(&device.GetControl());
        device.TakeTrace();
    }

    TRcCalDescKX858 kx858CalDesc{1, 1};
    TestIniFile ini;
    TRcCalDelayMap delayMap{list,    parts, TRcCal::IdBoard_CalDelay, *timers.Get(TRcCalTimers::TimerDelay),
                            calDesc, glt};
    std::unique_ptr<TestGenSetup> setup;
    std::unique_ptr<TRcTimebaseCntrlLikeGLT> cntrl;
};

// What the clock distributor alone writes for a divider, on its own device.
Trace ClockDistTrace(bool init, TRcClkDist_AD9512::DivideType divider)
{
    GltBoard board;
    TRcClkDist_AD9512 clkDist(&board.device.GetControl(), board.glt, TRcTimebaseCntrlLikeGLT::ClkDistBase);
    HW_ListExec list("reference");
    if (init) {
        clkDist.ConfigureForInit(list, divider);
    } else {
        clkDist.ConfigureForNewSetup(list, divider);
    }
    list.Execute(board.device);
    return board.device.TakeTrace();
}

TEST(TRcTimebaseCntrlLikeGLT, TheClockDividerFollowsTheBoardKind)
{
    const struct
    {
        int32_t digitizers;
        int32_t generators;
        int32_t divider;
    } cases[] = {{0, 0, 4}, {0, 2, 3}, {1, 1, 3}, {2, 0, 4}, {4, 0, 2}, {8, 0, 2}, {1, 0, 3}, {6, 0, 3}};
    for (const auto& c : cases) {
        GltTimebaseRig rig(c.digitizers, c.generators);
        EXPECT_EQ(c.divider, rig.cntrl->GetClockDivider()) << c.digitizers << " " << c.generators;
    }
}

TEST(TRcTimebaseCntrlLikeGLT, InitialisationResetsTheBoardThenRunsTheKX858InitAndTheClockDistributor)
{
    GltTimebaseRig rig(2, 0);
    HW_ListExec list("init");
    rig.cntrl->ConfigureForInit(list, *rig.setup);
    list.Execute(rig.device);
    const Trace trace = rig.device.TakeTrace();
    const Trace reset = {"W 0300 00020000", "wait 30",         "W 0300 00000000", "wait 500",
                         "W 0300 00040000", "wait 30",         "W 0300 00000000", "wait 500",
                         "W 0330 02000000", "W 0330 00000000", "wait 1000"};
    ASSERT_GE(trace.size(), reset.size());
    EXPECT_EQ(reset, Trace(trace.begin(), trace.begin() + static_cast<long>(reset.size())));

    Trace tail = {"W 0B34 00000000", "W 0B34 00100000"};
    const Trace clkDist = ClockDistTrace(true, 4);
    tail.insert(tail.end(), clkDist.begin(), clkDist.end());
    const auto qem = std::find(trace.begin(), trace.end(), "W 0B34 00000000");
    ASSERT_NE(trace.end(), qem);
    Trace fromQem(qem, trace.end());
    fromQem.resize(std::min(fromQem.size(), tail.size()));
    EXPECT_EQ(tail, fromQem);
}

TEST(TRcTimebaseCntrlLikeGLT, OnlyDividerTwoReprogramsTheClockAtEveryNewSetup)
{
    const struct
    {
        int32_t digitizers;
        bool timebase;
        int32_t expected;
    } cases[] = {
        {4, true, 4}, // the internal clock
        {8, true, 4},
        {4, false, 2}, // no timebase setup: any other clock
        {2, true, 0},  // divider 4: nothing at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digitizers);
        GltTimebaseRig rig(c.digitizers, 0);
        rig.setup->UseTimebase(c.timebase);
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        rig.cntrl->ConfigureForNewSetup(nullptr, *rig.setup, rig.setup->conf, nullptr, &required);
        const Trace trace = rig.device.TakeTrace();
        EXPECT_EQ(c.expected == 0 ? Trace{} : ClockDistTrace(false, c.expected), trace);
        EXPECT_EQ(TRcTimebaseCntrlLikeKX858::RequiresFullLoad, required);
    }
}

TEST(TRcTimebaseCntrlLikeGLT, AFailingClockDivListStaysOutOfTheNewSetup)
{
    GltTimebaseRig rig(4, 0);
    rig.device.FailRequest(0, static_cast<int32_t>(0xBFFA4805));
    TRcTimebaseCntrlA::RequiredOperation required = 0;
    HW_ListExec list("new");
    GltTimebaseRig reference(4, 0);
    HW_ListExec referenceList("new");
    const DDrSettlingTime settling =
        rig.cntrl->ConfigureForNewSetup(&list, *rig.setup, rig.setup->conf, nullptr, &required);
    const DDrSettlingTime expected = reference.cntrl->ConfigureForNewSetup(
        &referenceList, *reference.setup, reference.setup->conf, nullptr, &required);
    EXPECT_EQ(expected.Get(), settling.Get());
    EXPECT_EQ(referenceList.Size(), list.Size());
}

// A start that only reloads part of the setup sends again the divider of the
// last new setup when the module refused it, until the module takes it; a
// divider the module took is not sent again, nor one that a later
// programming of the whole distributor (an initialisation, the mezzanine's
// forced clocks) replaced.
TEST(TRcTimebaseCntrlLikeGLT, AClockDividerTheModuleRefusedIsSentAgainBeforeAPartialStart)
{
    enum Between
    {
        Nothing,
        Initialisation,
        ForcedClocks,
    };
    const struct
    {
        const char* what;
        bool refused;
        Between between;
        int32_t resent;
    } cases[] = {
        {"taken", false, Nothing, 0},
        {"refused", true, Nothing, 4},
        {"refused, then an initialisation", true, Initialisation, 0},
        {"refused, then the forced clocks", true, ForcedClocks, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GltTimebaseRig rig(4, 0);
        rig.setup->UseTimebase(true);
        if (c.refused) {
            rig.device.FailRequest(0, static_cast<int32_t>(0xBFFA4805));
        }
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        rig.cntrl->ConfigureForNewSetup(nullptr, *rig.setup, rig.setup->conf, nullptr, &required);
        HW_ListExec list("between");
        UTlAttrList mezzList{1};
        TRcMezzIOSetup mezzIO(mezzList, rig.glt, DDrBoardId(0),
                              UTlSetupBase::Visibility(UTlSetupBase::Visibility::Publish));
        if (c.between == Initialisation) {
            rig.cntrl->ConfigureForInit(list, *rig.setup);
        } else if (c.between == ForcedClocks) {
            rig.cntrl->ConfigureForMezzIOForcedClocks(mezzIO, list);
        }
        list.Execute(rig.device);
        rig.device.TakeTrace();

        rig.cntrl->SendRefusedClockDivider();
        EXPECT_EQ(c.resent == 0 ? Trace{} : ClockDistTrace(false, c.resent), rig.device.TakeTrace());
        rig.cntrl->SendRefusedClockDivider();
        EXPECT_EQ(Trace{}, rig.device.TakeTrace()) << "a divider the module took was sent again";
    }
}

} // namespace timebase_glt_test
