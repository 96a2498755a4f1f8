#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DDrModelList.h"
#include "DDrPartList.h"
#include "GEnCaliber.h"
#include "GEnCommonCntrl.h"
#include "GEnDesc.h"
#include "GEnFamily.h"
#include "GEnTimebaseCntrl.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "TRcCalDelayMap.h"
#include "TRcCalDescKX858.h"
#include "TRcCalPartList.h"
#include "TRcCalTimers.h"
#include "TestCalDesc.h"
#include "TestGenSetup.h"
#include "TestIniFile.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

namespace gen_timebase_test {

using Trace = std::vector<std::string>;

// A generator module of a model row, its parts on a device that writes its
// accesses down.
class GenRig
{
public:
    explicit GenRig(const char* model)
    {
        const DDrModel row = DDrModelList::GetModelFromName(model);
        desc = std::make_unique<GEnDesc>(row.iface, row.devType);
        desc->BuildConfiguration("GQ", 12, 0, row, nullptr, nullptr);
        delayMap = std::make_unique<TRcCalDelayMap>(list, parts, TRcCal::IdBoard_CalDelay,
                                                    *timers.Get(TRcCalTimers::TimerDelay), calDesc, *desc);
        setup = std::make_unique<TestGenSetup>(setupList, *desc);
    }

    std::unique_ptr<TRcTimebaseCntrlLikeGLT> Make()
    {
        return TRcTimebaseCntrlLikeGLT::Make(parts, calParts, timers, kx858CalDesc, *delayMap, list, *desc,
                                             &device.GetControl(), ini);
    }
    GEnTimebaseCntrl& Cntrl()
    {
        if (!cntrl) {
            cntrl = std::make_unique<GEnTimebaseCntrl>(parts, calParts, timers, kx858CalDesc, *delayMap, list,
                                                       *desc, &device.GetControl(), ini);
            cntrl->AddToLoadLists(&device.GetControl());
            device.TakeTrace();
        }
        return *cntrl;
    }
    Trace Run(const std::function<void(HW_ListExec&)>& step)
    {
        HW_ListExec run("run");
        step(run);
        run.Execute(device);
        return device.TakeTrace();
    }

    TestTraceDevice device;
    UTlAttrList list{1};
    UTlAttrList setupList{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    TRcCalTimers timers{list};
    TestCalDesc calDesc;
    TRcCalDescKX858 kx858CalDesc{1, 1};
    TestIniFile ini;
    std::unique_ptr<GEnDesc> desc;
    std::unique_ptr<TRcCalDelayMap> delayMap;
    std::unique_ptr<TestGenSetup> setup;
    std::unique_ptr<GEnTimebaseCntrl> cntrl;
    GEnCommonCntrl common;
    GEnCaliber caliber;
};

bool Has(const Trace& trace, const std::string& line)
{
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

TEST(GEnTimebaseCntrl, TheFamilyEntersItsTimebaseForBoardsThatGenerateOrProcess)
{
    GEnFamily::Register();
    for (const char* model : {"QNT9066", "ZNT8966", "XNT9966"}) {
        GenRig rig(model);
        const auto made = rig.Make();
        EXPECT_NE(nullptr, dynamic_cast<GEnTimebaseCntrl*>(made.get())) << model;
    }
    GenRig digitizer("FRT1066");
    const auto made = digitizer.Make();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(nullptr, dynamic_cast<GEnTimebaseCntrl*>(made.get()));
    digitizer.desc->SetNamed("tbType", 5);
    EXPECT_EQ(nullptr, digitizer.Make()) << "other timebase types get none";
}

TEST(GEnTimebaseCntrl, MainControlFourFollowsTheReferenceClock)
{
    const struct
    {
        int32_t reference;
        const char* word;
        int32_t state;
    } cases[] = {{0, "W 030C 400A0000", 0},
                 {1, "W 030C 40080000", 2},
                 {501, "W 030C 400C0000", 1},
                 {502, "W 030C 400C0000", 4}};
    for (const auto& c : cases) {
        GenRig rig("ZNT8966");
        rig.setup->timebase.SetRefClockSource(c.reference);
        const Trace trace = rig.Run([&](HW_ListExec& list) {
            rig.Cntrl().ConfigureForGenSetup(&list, *rig.setup, rig.common, rig.caliber);
        });
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(c.word, trace.front()) << c.reference;
        EXPECT_EQ("W 0368 000A0000", trace.back()) << c.reference;
        EXPECT_EQ(c.state, static_cast<int32_t>(GEnTimebaseCntrl::ClockStateOf(c.reference)));
    }
    EXPECT_EQ(0, static_cast<int32_t>(GEnTimebaseCntrl::ClockStateOf(101)));
}

TEST(GEnTimebaseCntrl, AGenerationSetupKeepsTheLedColourGiven)
{
    const struct
    {
        int32_t reference;
        MvLedColor colour;
        const char* word;
    } cases[] = {{0, 2, "W 030C 40120000"},
                 {0, 3, "W 030C 401A0000"},
                 {0, 0, "W 030C 40020000"},
                 {1, 1, "W 030C 40080000"},
                 {501, 2, "W 030C 40140000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reference) + " colour " + std::to_string(c.colour));
        GenRig rig("ZNT8966");
        rig.setup->timebase.SetRefClockSource(c.reference);
        const auto genSetup = [&](HW_ListExec& list) {
            rig.Cntrl().ConfigureForGenSetup(&list, *rig.setup, rig.common, rig.caliber);
        };
        rig.Run(genSetup);
        rig.Run([&](HW_ListExec& list) { rig.Cntrl().SetLEDColor(list, c.colour); });
        // Every setup after the colour keeps it.
        for (int32_t setupNumber = 0; setupNumber < 2; ++setupNumber) {
            const Trace trace = rig.Run(genSetup);
            ASSERT_FALSE(trace.empty());
            EXPECT_EQ(c.word, trace.front());
        }
    }
}

TEST(GEnTimebaseCntrl, StartAndStopByBoardKind)
{
    const struct
    {
        const char* model;
        const char* start;
        const char* stop;
        const char* tor;
    } cases[] = {{"QNT9066", "W 0330 10000000", "W 0330 00000000", "W 0368 000A0000"},
                 {"ZNT8966", "W 0360 00010000", "W 0360 00800000", "W 0368 000A0000"},
                 {"XNT9966", "W 0360 00010000", "W 0360 00800000", "W 0368 00090000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        GenRig rig(c.model);
        const Trace start =
            rig.Run([&](HW_ListExec& list) { rig.Cntrl().ConfigureForGenStart(&list, *rig.setup); });
        EXPECT_EQ(Trace{c.start}, start);
        const Trace stop =
            rig.Run([&](HW_ListExec& list) { rig.Cntrl().ConfigureForGenStop(&list, *rig.setup); });
        EXPECT_EQ(c.stop, stop.back());
        const Trace init =
            rig.Run([&](HW_ListExec& list) { rig.Cntrl().ConfigureForInit(list, *rig.setup); });
        EXPECT_EQ(c.tor, init.back());
    }
}

TEST(GEnTimebaseCntrl, ARepeaterStopStillSeeingGenerationWarnsAndStillStops)
{
    for (const uint32_t second : {0x10000u, 0u}) {
        GenRig rig("XNT9966");
        rig.Cntrl();
        rig.device.Script(GEnTimebaseCntrl::MainControl11Address, {0x10000, second});
        HW_ListExec list("Stop");
        const int32_t code = rig.Cntrl().ConfigureForGenStop(&list, *rig.setup);
        EXPECT_EQ(second != 0 ? GEnTimebaseCntrl::HardwareTimeout : 0, code);
        const Trace preStop = rig.device.TakeTrace();
        EXPECT_EQ("W 0340 00800000", preStop.front());
        list.Execute(rig.device);
        EXPECT_EQ(Trace{"W 0360 00800000"}, rig.device.TakeTrace());
    }
}

// A pre-stop whose status reads the module refused read nothing: the
// pre-trigger answer stays that of the last status read.
TEST(GEnTimebaseCntrl, ARepeaterStopWhoseStatusReadsTheModuleRefusedKeepsTheLastStatusRead)
{
    GenRig rig("XNT9966");
    rig.device.Script(0x368, {0x80000});
    rig.device.Script(GEnTimebaseCntrl::MainControl11Address, {0x10000});
    bool running = false;
    ASSERT_EQ(rig.Cntrl().IsGenerationRunning(&running).GetCode(), VI_SUCCESS);
    ASSERT_TRUE(rig.Cntrl().IsPreTriggerRunning());
    rig.device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF);
    HW_ListExec list("Stop");
    EXPECT_EQ(0, rig.Cntrl().ConfigureForGenStop(&list, *rig.setup));
    EXPECT_TRUE(rig.Cntrl().IsPreTriggerRunning());
}

TEST(GEnTimebaseCntrl, TheStartStopAndReloadListsCarryTheMixedModeRegister)
{
    GenRig rig("ZNT8966");
    rig.Cntrl().SetAcqStartBit();
    rig.device.GetControl().Load("Start");
    const Trace start = rig.device.TakeTrace();
    EXPECT_TRUE(Has(start, "W 0360 00010000"));
    EXPECT_TRUE(std::none_of(start.begin(), start.end(),
                             [](const std::string& line) { return line.rfind("W 0300 ", 0) == 0; }));
    rig.Cntrl().SetAcqStopBit();
    rig.device.GetControl().Load("Stop");
    EXPECT_TRUE(Has(rig.device.TakeTrace(), "W 0360 00800000"));
}

TEST(GEnTimebaseCntrl, GenerationRunsOnTheStatusAndTorBits)
{
    const struct
    {
        uint32_t tor;
        uint32_t status;
        bool running;
        bool preTrigger;
    } cases[] = {{0x80000, 0x10000, true, true},
                 {0x80000, 0x30000, true, false},
                 {0, 0x10000, false, true},
                 {0x80000, 0, false, false}};
    for (const auto& c : cases) {
        GenRig rig("ZNT8966");
        rig.device.Script(0x368, {c.tor});
        rig.device.Script(GEnTimebaseCntrl::MainControl11Address, {c.status});
        bool running = !c.running;
        EXPECT_EQ(rig.Cntrl().IsGenerationRunning(&running).GetCode(), VI_SUCCESS);
        EXPECT_EQ(c.running, running);
        EXPECT_EQ(c.preTrigger, rig.Cntrl().IsPreTriggerRunning());
    }
    GenRig processor("QNT9066");
    processor.device.Script(0x330, {0x10000000});
    bool running = false;
    EXPECT_EQ(processor.Cntrl().IsGenerationRunning(&running).GetCode(), VI_SUCCESS);
    EXPECT_TRUE(running);
}

// A status the module never answered is the read's error and leaves the
// caller's answer as it was, on a generator and on a processor board.
TEST(GEnTimebaseCntrl, AGenerationStatusReadTheModuleRefusedAnswersItsError)
{
    for (const char* model : {"ZNT8966", "QNT9066"}) {
        SCOPED_TRACE(model);
        GenRig rig(model);
        rig.device.Script(0x368, {0x80000});
        rig.device.Script(GEnTimebaseCntrl::MainControl11Address, {0x10000});
        rig.device.Script(0x330, {0x10000000});
        for (const bool before : {false, true}) {
            rig.device.FailRequest(0, MORVANE_ERROR_IO_DEVICE_OFF);
            bool running = before;
            EXPECT_EQ(rig.Cntrl().IsGenerationRunning(&running).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
            EXPECT_EQ(running, before);
        }
        bool running = false;
        EXPECT_EQ(rig.Cntrl().IsGenerationRunning(&running).GetCode(), VI_SUCCESS);
        EXPECT_TRUE(running);
    }
}

} // namespace gen_timebase_test
