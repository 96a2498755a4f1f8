#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_RegisterA.h"
#include "MvStatusCodes.h"
#include "TRcTimebaseCntrlA.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <string>
#include <vector>

namespace main_control_test {

using Trace = std::vector<std::string>;

TRcZkbus2ConfigStruct Bus(int32_t clockMode)
{
    return TRcZkbus2ConfigStruct{clockMode, 0, 0};
}

// A timebase controller with nothing of a family's own.
class TimebaseCntrl : public TRcTimebaseCntrlA
{
public:
    using TRcTimebaseCntrlA::TRcTimebaseCntrlA;

    void AddToLoadLists(HW_Control* control) override { TRcTimebaseCntrlA::AddToLoadLists(control); }
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec*, const TRcInstrSetup&, const TRcBoardConfA&,
                                         const TRcCalibratorA*, RequiredOperation*) override
    {
        return DDrSettlingTime();
    }
    DDrStatus ForceTriggerHWLike(const HWTrigType&) override { return DDrStatus(); }
    double GetBaseTrigDelayOnZKBus() override { return 0.0; }
    int32_t GetFENCtrl(int32_t) override { return 0; }
};

// The controller of one board on a device that writes its accesses down,
// with the setups of a one-module instrument; the board's load lists are in
// place.
class MainRig
{
public:
    explicit MainRig(const std::string& iniLines = {}) : ini(iniLines) {}

    TimebaseCntrl& Cntrl()
    {
        if (!cntrl) {
            cntrl = std::make_unique<TimebaseCntrl>(desc, &device.GetControl(), ini);
            cntrl->AddToLoadLists(&device.GetControl());
        }
        return *cntrl;
    }
    TestRcInstrSetup& Setup()
    {
        if (!setup) {
            setup = std::make_unique<TestRcInstrSetup>(list, desc);
        }
        return *setup;
    }
    // The word the load list writes to its first register at the address.
    std::string Loaded(const char* listName)
    {
        device.TakeTrace();
        device.GetControl().Load(listName);
        const Trace trace = device.TakeTrace();
        return trace.empty() ? std::string() : trace.front();
    }
    Trace Executed(HW_ListExec& list)
    {
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        return device.TakeTrace();
    }

    TestTraceDevice device;
    TestPartsDesc desc;
    TestIniFile ini;
    UTlAttrList list{1};
    std::unique_ptr<TestRcInstrSetup> setup;
    std::unique_ptr<TimebaseCntrl> cntrl;
};

TEST(TRcTimebaseCntrlA, CommandBitsAreAddedToTheWordCodedLastOneAtATime)
{
    MainRig rig;
    rig.desc.values.autoSyncBus = true;
    TestRcInstrSetup& setup = rig.Setup();
    setup.zkbus.SetZKBus2Config(Bus(1));
    setup.zkbus.SetZKBusTrigger(2);
    TimebaseCntrl& cntrl = rig.Cntrl();
    cntrl.CodeMainControl1(nullptr, setup, setup.conf);
    EXPECT_EQ(rig.Loaded("FullSetup"), "W 030C 00000000");
    EXPECT_EQ(cntrl.GetMainControl1Value(), 0x00600000u);
    EXPECT_EQ(rig.Loaded("ReloadSetup"), "W 0300 00600000");
    cntrl.SetAcqStartBit();
    EXPECT_EQ(rig.Loaded("Start"), "W 0300 00610000");
    cntrl.SetAcqStopBit();
    EXPECT_EQ(rig.Loaded("Stop"), "W 0300 00E00000");
    cntrl.SetAutoSwitchBit();
    EXPECT_EQ(rig.Loaded("Start"), "W 0300 20600000");
    cntrl.SetProcStartBit();
    EXPECT_EQ(rig.Loaded("Start"), "W 0300 10600000");
    cntrl.SetProcStopBit();
    EXPECT_EQ(rig.Loaded("Start"), "W 0300 08600000");
    cntrl.ConfigureForSetupReload();
    EXPECT_EQ(rig.Loaded("ReloadSetup"), "W 0300 00600000");

    HW_ListExec list("commands");
    cntrl.Start(list);
    cntrl.Stop(list);
    cntrl.AutoSwitch(list);
    cntrl.ConfReload(list);
    EXPECT_EQ(rig.Executed(list),
              (Trace{"W 0300 00610000", "W 0300 00E00000", "W 0300 20600000", "W 0300 00600000"}));
}

TEST(TRcTimebaseCntrlA, MainControlWord1FollowsModeClockStartOnTriggerAndSyncBus)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        TRcDescBoardA::AcqModeFlag flag;
        MvCkState clock;
        int32_t zkbusClock;
        int32_t zkbusTrigger;
        int32_t fenOutputMode;
        uint32_t word;
    };
    const Case cases[] = {
        {"plain", 0, TRcDescBoardA::FlagNormal, MvCkInternal, 0, 0, 0, 0x00400000},
        {"repeat auto restart", 1, TRcDescBoardA::FlagAutoRestart, MvCkInternal, 0, 0, 0, 0x00000000},
        {"repeat", 1, TRcDescBoardA::FlagNormal, MvCkInternal, 0, 0, 0, 0x00400000},
        {"start stop clock", 0, TRcDescBoardA::FlagNormal, MvCkExtStartStop, 0, 0, 0, 0x02000000},
        {"start on trigger", 0, TRcDescBoardA::FlagStartOnTrig, MvCkInternal, 0, 0, 0, 0x02000000},
        {"bus master", 0, TRcDescBoardA::FlagNormal, MvCkInternal, 1, 2, 0, 0x00600000},
        {"bus master fen", 0, TRcDescBoardA::FlagNormal, MvCkInternal, 1, 0, 3, 0x04700000},
        {"bus slave", 0, TRcDescBoardA::FlagNormal, MvCkInternal, 2, 1, 3, 0x00780000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainRig rig;
        rig.desc.values.autoSyncBus = true;
        rig.desc.values.canFeedFPGA = true;
        rig.desc.values.hasStartOnTrig = true;
        TestRcInstrSetup& setup = rig.Setup();
        setup.acq.SetAcqMode(c.mode);
        setup.acq.SetAcqModeFlags(c.flag);
        setup.tb->SetClockState(c.clock, false);
        setup.zkbus.SetZKBus2Config(Bus(c.zkbusClock));
        setup.zkbus.SetZKBusTrigger(c.zkbusTrigger);
        setup.conf.values.fenOutputMode = c.fenOutputMode;
        ASSERT_EQ(setup.Update().GetSeverity(), 0);
        ASSERT_EQ(setup.acq.GetAcqModeFlags(UTlVar::Status::Coherent), c.flag);
        ASSERT_EQ(setup.tb->GetClockState(UTlVar::Status::Coherent), c.clock);
        ASSERT_EQ(setup.zkbus.GetZKBusClock(), c.zkbusClock);
        HW_ListExec list("code");
        rig.Cntrl().CodeMainControl1(&list, setup, setup.conf);
        char line[32];
        std::snprintf(line, sizeof line, "W 0300 %08X", c.word);
        EXPECT_EQ(rig.Executed(list), Trace{line});
        EXPECT_EQ(rig.Cntrl().GetMainControl1Value(), c.word);
    }
}

TEST(TRcTimebaseCntrlA, MainControlWord4FollowsClockCalibrationAndSelectorAndAsksSettlingOnChange)
{
    MainRig rig;
    rig.desc.values.autoSyncBus = true;
    TestRcInstrSetup& setup = rig.Setup();
    TimebaseCntrl& cntrl = rig.Cntrl();
    struct Case
    {
        const char* what;
        MvCkState clock;
        uint32_t calFlag;
        int32_t selector;
        uint32_t word;
        // Against the word the case before loaded.
        uint32_t settling;
    };
    const Case cases[] = {
        {"internal", MvCkInternal, 0, 0, 0x42020000, 100000},
        {"external continuous", MvCkExtContinuous, 0, 0, 0x46040000, 100000},
        {"10 MHz reference", MvCkExtRef10MHz, 0, 0, 0x42000000, 100000},
        {"start stop", MvCkExtStartStop, 0, 0, 0x42040000, 100000},
        {"selector", MvCkInternal, 0, 7, 0x72020000, 100000},
        {"delay generator", MvCkInternal, MvCalGenOnDelay, 0, 0x42220000, 0},
        {"sampling efficiency", MvCkInternal, MvCalGenOnSampEff, 0, 0x4A220000, 0},
        {"fir", MvCkInternal, MvCalGenOnDelay_SampEffFir, 0, 0x4A220000, 0},
        {"high", MvCkInternal, MvCalGenOnDelay_High, 0, 0x42220000, 0},
        {"low", MvCkInternal, MvCalGenOnDelay_Low, 0, 0x42020000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setup.tb->SetClockState(c.clock, false);
        ASSERT_EQ(setup.Update().GetSeverity(), 0);
        setup.conf.AddCalFlag(static_cast<MvCalControls>(c.calFlag));
        const DDrSettlingTime settling = cntrl.CodeMainControl4(nullptr, setup, setup.conf, c.selector);
        setup.conf.RemoveCalFlag(static_cast<MvCalControls>(c.calFlag));
        char line[32];
        std::snprintf(line, sizeof line, "W 030C %08X", c.word);
        EXPECT_EQ(rig.Loaded("FullSetup"), line);
        EXPECT_EQ(settling.Get(), c.settling);
        // The word now loaded asks no settling.
        EXPECT_EQ(cntrl.CodeMainControl4(nullptr, setup, setup.conf, c.selector).Get(), 0u);
    }

    // The system bus's reference and a clock slave take the clock from
    // outside; a list takes the settling time.
    setup.tb->SetClockState(MvCkInternal, false);
    ASSERT_EQ(setup.Update().GetSeverity(), 0);
    setup.support.AddControlIO(11, 6).m_signalLong = 1;
    HW_ListExec list("code");
    EXPECT_EQ(cntrl.CodeMainControl4(&list, setup, setup.conf, 0).Get(), 100000u);
    EXPECT_EQ(list.GetSettling().Get(), 100000u);
    setup.support.AddControlIO(11, 6).m_signalLong = 0;
    setup.zkbus.SetZKBus2Config(Bus(2));
    EXPECT_EQ(cntrl.CodeMainControl4(&list, setup, setup.conf, 0).Get(), 100000u);
    rig.device.TakeTrace();
    EXPECT_EQ(list.Execute(rig.device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(), (Trace{"W 030C 42000000", "W 030C 42040000", "sleep 100000"}));
}

// After a load the module refused, the word may never have switched the
// clock input or the power: coded again, it asks the settling again.
TEST(TRcTimebaseCntrlA, MainControlWord4OfALoadTheModuleRefusedAsksItsSettlingAgain)
{
    MainRig rig;
    TestRcInstrSetup& setup = rig.Setup();
    TimebaseCntrl& cntrl = rig.Cntrl();
    HW_Control& control = rig.device.GetControl();
    EXPECT_EQ(cntrl.CodeMainControl4(nullptr, setup, setup.conf, 0).Get(), 100000u);
    rig.device.FailRequest(0, MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(control.Load("FullSetup"), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(cntrl.CodeMainControl4(nullptr, setup, setup.conf, 0).Get(), 100000u);
    EXPECT_EQ(control.Load("FullSetup"), VI_SUCCESS);
    EXPECT_EQ(cntrl.CodeMainControl4(nullptr, setup, setup.conf, 0).Get(), 0u);
}

TEST(TRcTimebaseCntrlA, MainControlWord4OfANewSetupKeepsTheLedColourShown)
{
    MainRig rig;
    TestRcInstrSetup& setup = rig.Setup();
    TimebaseCntrl& cntrl = rig.Cntrl();
    setup.tb->SetClockState(MvCkInternal, false);
    ASSERT_EQ(setup.Update().GetSeverity(), 0);
    cntrl.CodeMainControl4(nullptr, setup, setup.conf, 0);
    EXPECT_EQ(rig.Loaded("FullSetup"), "W 030C 42020000");
    struct Case
    {
        MvLedColor colour;
        const char* word;
    };
    // The colours in an order that changes each LED bit both ways.
    const Case cases[] = {
        {1, "W 030C 420A0000"}, {3, "W 030C 421A0000"}, {2, "W 030C 42120000"},
        {0, "W 030C 42020000"}, {2, "W 030C 42120000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        HW_ListExec led("led");
        cntrl.SetLEDColor(led, c.colour);
        rig.Executed(led);
        // The colour asks no settling, and the setup after it keeps the
        // colour too.
        for (int32_t setupNumber = 0; setupNumber < 2; ++setupNumber) {
            EXPECT_EQ(cntrl.CodeMainControl4(nullptr, setup, setup.conf, 0).Get(), 0u);
            EXPECT_EQ(rig.Loaded("FullSetup"), c.word);
        }
    }
}

TEST(TRcTimebaseCntrlA, InitialisationPowersTheAnalogPartAndWaitsNineMilliseconds)
{
    MainRig rig;
    TimebaseCntrl& cntrl = rig.Cntrl();
    HW_ListExec list("init");
    EXPECT_EQ(cntrl.ConfigureForInit(list, rig.Setup()).Get(), 0u);
    Trace expected{"W 030C 40000000"};
    expected.insert(expected.end(), 9, "wait 1000");
    EXPECT_EQ(rig.Executed(list), expected);
    ASSERT_EQ(list.GetCommands().size(), 10u);
    EXPECT_EQ(list.GetCommands()[0].comment, " -> Analog power On");
    EXPECT_FALSE(list.GetCommands()[1].comment.empty());
    EXPECT_TRUE(list.GetCommands()[2].comment.empty());

    // The LED colour and the power keep every other bit loaded.
    HW_ListExec led("led");
    cntrl.SetLEDColor(led, 3);
    cntrl.SetLEDColor(led, 2);
    cntrl.SetLEDColor(led, 0);
    cntrl.Power(led, 0);
    EXPECT_EQ(rig.Executed(led),
              (Trace{"W 030C 40180000", "W 030C 40100000", "W 030C 40000000", "W 030C 00000000"}));
    cntrl.SetLEDColor(led, 1);
    cntrl.SetPowerBit(7);
    EXPECT_EQ(rig.Loaded("LED"), "W 030C 40000000");
    EXPECT_EQ(rig.Loaded("PowerOff"), "W 030C 40000000");
}

TEST(TRcTimebaseCntrlA, ResetsAndTheSyncBusBitsAfterAReset)
{
    MainRig rig;
    rig.desc.values.autoSyncBus = true;
    rig.desc.values.timebaseType = 7;
    TestRcInstrSetup& setup = rig.Setup();
    TimebaseCntrl& cntrl = rig.Cntrl();
    for (const auto& [type, line] : {std::pair{0, "W 0300 00020000"},
                                     {1, "W 0300 00060000"},
                                     {2, "W 0300 00000000"},
                                     {-1, "W 0300 00000000"}}) {
        cntrl.ConfigureForReset(type);
        EXPECT_EQ(rig.Loaded("Reset"), line);
        HW_ListExec list("reset");
        cntrl.Reset(list, type);
        EXPECT_EQ(rig.Executed(list), Trace{line});
    }
    rig.device.TakeTrace();
    EXPECT_EQ(cntrl.ResetNow().GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(), Trace{"W 0300 00060000"});

    struct Case
    {
        int32_t clock;
        int32_t trigger;
        const char* line;
    };
    for (const Case& c : {Case{0, 2, "W 0300 00000000"}, Case{17, 2, "W 0300 00280000"},
                          Case{17, 1, "W 0300 00380000"}, Case{8, 1, "W 0300 00300000"}}) {
        setup.zkbus.SetZKBus2Config(Bus(c.clock));
        setup.zkbus.SetZKBusTrigger(c.trigger);
        ASSERT_EQ(setup.zkbus.GetZKBusClock(), c.clock);
        cntrl.ConfigureForSettingOfZKBusAfterReset(setup.zkbus);
        EXPECT_EQ(rig.Loaded("Reset"), c.line);
    }
    EXPECT_EQ(cntrl.GetMainControl1Value(), 0u);
}

TEST(TRcTimebaseCntrlA, StatusQueriesAnswerTheLastStatusReadAndAFailedReadIsAnIOError)
{
    struct Case
    {
        uint32_t status;
        bool running;
        bool pre;
        bool post;
        bool autoswitch;
        bool processing;
        bool toggled;
    };
    MainRig rig;
    const Case cases[] = {
        {0x00010000, true, true, false, false, false, false},
        {0x00030000, true, false, false, false, false, false},
        {0x02000000, false, false, true, false, false, false},
        {0x02040000, false, false, false, false, false, false},
        {0x24000000, false, false, false, true, true, true},
        {0x10000000, false, false, false, false, true, false},
    };
    std::vector<uint32_t> script;
    for (const Case& c : cases) {
        script.push_back(c.status);
    }
    script.push_back(0xFFFFFFFF);
    rig.device.Script(0x300, script);
    TimebaseCntrl& cntrl = rig.Cntrl();
    bool answer = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(cntrl.ReadAcqStatus().GetCode(), VI_SUCCESS);
        EXPECT_EQ(cntrl.IsAcquisitionRunning(&answer).GetCode(), VI_SUCCESS);
        EXPECT_EQ(answer, c.running);
        EXPECT_EQ(cntrl.IsPreTriggerRunning(&answer).GetCode(), VI_SUCCESS);
        EXPECT_EQ(answer, c.pre);
        EXPECT_EQ(cntrl.IsPostTriggerRunning(&answer).GetCode(), VI_SUCCESS);
        EXPECT_EQ(answer, c.post);
        EXPECT_EQ(cntrl.IsAutoswitchPending(&answer).GetCode(), VI_SUCCESS);
        EXPECT_EQ(answer, c.autoswitch);
        EXPECT_EQ(cntrl.IsProcessingRunning(&answer).GetCode(), VI_SUCCESS);
        EXPECT_EQ(answer, c.processing);
        EXPECT_EQ(cntrl.IsTriggerToggled(), c.toggled);
    }
    EXPECT_EQ(rig.device.TakeTrace().back(), "R 0300 = 10000000");
    ASSERT_EQ(cntrl.ReadAcqStatus().GetCode(), VI_SUCCESS);
    EXPECT_EQ(cntrl.IsAcquisitionRunning(&answer).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_TRUE(answer);
    EXPECT_EQ(cntrl.IsProcessingRunning(nullptr).GetCode(), VI_ERROR_PARAMETER1);
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.ReadAcqStatus().GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.AcqDataReady(&answer).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cntrl.GoToNextBank().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// A status read that fails does not leave the queries on the status of the
// read before: a board that was stopped is not reported stopped again.
TEST(TRcTimebaseCntrlA, QueriesAfterAFailedStatusReadAreAnIOError)
{
    MainRig rig;
    rig.device.Script(0x300, {0x00000000});
    TimebaseCntrl& cntrl = rig.Cntrl();
    bool answer = true;
    ASSERT_EQ(cntrl.ReadAcqStatus().GetCode(), VI_SUCCESS);
    ASSERT_EQ(cntrl.IsAcquisitionRunning(&answer).GetCode(), VI_SUCCESS);
    ASSERT_FALSE(answer);
    rig.device.FailRequest(0, MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.ReadAcqStatus().GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.IsAcquisitionRunning(&answer).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(cntrl.IsProcessingRunning(&answer).GetCode(), MORVANE_ERROR_IO_READ);
}

TEST(TRcBaseCntrl, CapabilitiesAreReadOnceAndANotAnsweringBoardHasNone)
{
    struct Case
    {
        uint32_t capabilities;
        TRcDescBoardA::Tbase timebase;
        bool bigEndian;
        bool force32;
        bool sar;
    };
    for (const Case& c : {Case{0xFFFFFFFF, 7, false, false, false}, Case{0x80000000, 7, false, true, false},
                          Case{0x40030000, 7, true, false, true}, Case{0x40030000, 5, true, false, false},
                          Case{0x00020000, 7, false, false, false}}) {
        SCOPED_TRACE(c.capabilities);
        MainRig rig;
        rig.desc.values.timebaseType = c.timebase;
        rig.device.Script(0x31C, {c.capabilities});
        TimebaseCntrl& cntrl = rig.Cntrl();
        EXPECT_EQ(cntrl.ReadCapabilities().GetCode(), VI_SUCCESS);
        EXPECT_EQ(
            rig.device.TakeTrace().back(), "R 031C = " + [&] {
                char text[16];
                std::snprintf(text, sizeof text, "%08X", c.capabilities);
                return std::string(text);
            }());
        EXPECT_EQ(cntrl.HasBigEndianDMA(), c.bigEndian);
        EXPECT_EQ(cntrl.HasForceDMA32Support(), c.force32);
        EXPECT_EQ(cntrl.HasSARSupport(false), c.sar);
        EXPECT_FALSE(cntrl.HasSARSupport(true));
    }
}

TEST(TRcBaseCntrl, FunctionSettingsReadModeAndByteOrderAndTheReadoutSources)
{
    MainRig rig;
    TimebaseCntrl& cntrl = rig.Cntrl();
    cntrl.AddBoardFunctioSettingsToLoadLists("Settings", &rig.device.GetControl());
    cntrl.SetFPGAReadMode(1);
    cntrl.SetBigEndianDMA(true);
    EXPECT_EQ(rig.Loaded("Settings"), "W 031C C0000000");
    cntrl.SetFPGAReadMode(5);
    cntrl.SetBigEndianDMA(false);
    EXPECT_EQ(rig.Loaded("Settings"), "W 031C 80000000");
    cntrl.SetFPGAReadMode(0);
    EXPECT_EQ(rig.Loaded("Settings"), "W 031C 00000000");

    HW_ListExec list("readout");
    cntrl.DataReadout(list, 0x1FF);
    EXPECT_EQ(rig.Executed(list), Trace{"W 0308 00FF0000"});
    EXPECT_EQ(cntrl.PrepareForDataReadout(0x5).GetCode(), VI_SUCCESS);
    EXPECT_EQ(rig.device.TakeTrace(), Trace{"W 0308 00050000"});
}

TEST(TRcBaseCntrl, TheMinimalSettlingTimeIsTheLastOneAnIniFileGave)
{
    {
        MainRig rig("TRCBASECNTRL_MINIMUMSETTLINGTIME_US=2500\n");
        EXPECT_EQ(rig.Cntrl().GetMinimalSettlingTime().Get(), 2500u);
        MainRig without;
        EXPECT_EQ(without.Cntrl().GetMinimalSettlingTime().Get(), 2500u);
    }
    MainRig reset("TRCBASECNTRL_MINIMUMSETTLINGTIME_US=0\n");
    EXPECT_EQ(reset.Cntrl().GetMinimalSettlingTime().Get(), 0u);
}

TEST(TRcBaseCntrl, LoadListsHoldTheMainRegistersOnce)
{
    MainRig rig;
    rig.Cntrl();
    const HW_Control& control = rig.device.GetControl();
    auto addresses = [&](const char* name) {
        std::vector<int32_t> found;
        if (const auto* list = control.GetList(name); list != nullptr) {
            for (const HW_RegisterA* reg : *list) {
                found.push_back(reg->GetAddress());
            }
        }
        return found;
    };
    EXPECT_EQ(addresses("FullSetup"), (std::vector<int32_t>{0x30C, 0x300}));
    EXPECT_EQ(addresses("ReloadSetup"), std::vector<int32_t>{0x300});
    EXPECT_EQ(addresses("Start"), std::vector<int32_t>{0x300});
    EXPECT_EQ(addresses("Stop"), std::vector<int32_t>{0x300});
    EXPECT_EQ(addresses("Reset"), std::vector<int32_t>{0x300});
    EXPECT_EQ(addresses("LED"), std::vector<int32_t>{0x30C});
    EXPECT_EQ(addresses("PowerOff"), std::vector<int32_t>{0x30C});
    EXPECT_EQ(addresses("Capabilities"), std::vector<int32_t>{0x31C});
}

} // namespace main_control_test
