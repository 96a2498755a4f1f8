#include <gtest/gtest.h>

#include "DDrStatus.h"
#include "DTmOperationCntrlTDC.h"
#include "DTmParametersTDC.h"
#include "DTmTestDesc.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TestTraceDevice.h"
#include "UTlAttrList.h"

#include <string>
#include <vector>

namespace {

using Trace = std::vector<std::string>;

class OperationRig
{
public:
    explicit OperationRig(const char* model = "JR596")
        : desc(MakeTdcDesc(model)), cntrl(list, *desc, device.GetControl())
    {
        cntrl.AddToLoadLists(&device.GetControl());
    }

    Trace Load(const char* name)
    {
        device.TakeTrace();
        device.GetControl().Load(name);
        return device.TakeTrace();
    }
    uint32_t SetupWord(const DTmParametersTDC& parameters, uint32_t address)
    {
        cntrl.MakeSetup(parameters);
        Load("Setup");
        return device.LastWritten(address);
    }

    std::unique_ptr<DTmDesc> desc;
    TestTraceDevice device{DDrDevice::BusSimulated};
    UTlAttrList list{1};
    DTmOperationCntrlTDC cntrl;
};

TEST(DTmOperationCntrlTDC, ListsWriteTheirStepsInOrder)
{
    OperationRig rig;
    rig.cntrl.MakeReset();
    EXPECT_EQ(rig.Load("Reset"),
              (Trace{"W 2140 00000001", "W 0B2C 1F808000", "W 0B20 00000400", "W 0B24 00050000"}));
    rig.cntrl.MakeRearm();
    EXPECT_EQ(rig.Load("Rearm"), (Trace{"W 2114 00000001", "W 2114 00000000"}));
    rig.cntrl.MakeUnarm();
    EXPECT_EQ(rig.Load("Unarm"), (Trace{"W 2114 00000002", "W 2114 00000000"}));
    rig.cntrl.MakeAcqLock();
    EXPECT_EQ(rig.Load("AcqLock"), (Trace{"W 2170 00000001"}));
    rig.cntrl.MakeAcqUnlock();
    EXPECT_EQ(rig.Load("AcqUnlock"), (Trace{"W 2170 00000003", "W 2170 00000000"}));
    EXPECT_EQ(rig.cntrl.MakeForceTrigger().GetCode(), 0);
    EXPECT_EQ(rig.Load("ForceTrig"), (Trace{"W 2194 00000001", "W 2194 00000003", "W 2194 00000000"}));
    rig.cntrl.MakeStart();
    EXPECT_EQ(rig.Load("Start"), (Trace{"W 2110 00000001", "W 0310 02000000"}));
    rig.cntrl.MakeStop();
    EXPECT_EQ(rig.Load("Stop"), (Trace{"W 2110 00000000"}));
    const DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    rig.cntrl.MakeSetup(parameters);
    const Trace setup = rig.Load("Setup");
    ASSERT_EQ(setup.size(), 8u);
    const char* const addresses[] = {"2150", "2110", "2114", "211C", "21C0", "21C4", "21C4", "2140"};
    for (size_t step = 0; step < setup.size(); ++step) {
        EXPECT_EQ(setup[step].substr(2, 4), addresses[step]) << step;
    }
    EXPECT_EQ(setup.back(), "W 2140 00000001");
    EXPECT_EQ(rig.device.GetControl().GetList("Status")->size(), 1u);
    EXPECT_EQ(rig.device.GetControl().GetList("PhaseStatus")->size(), 1u);
}

struct TimeoutCase
{
    int64_t ticks;
    int32_t mode;
    uint32_t word;
};

TEST(DTmOperationCntrlTDC, TimeoutIsCappedAndCarriesItsMode)
{
    const TimeoutCase table[] = {
        {0x1FFFFFFF, 0, 0x40000000u | 0x1FFFFFFE},
        {5, 1, 0x80000005u},
        {0, 0, 0},
        {0, 1, 0},
        {-7, 1, 0},
        {0x7FFFFFFFFFFFll, 1, 0x80000000u | 0x1FFFFFFE},
        {12, 2, 12},
    };
    OperationRig rig;
    for (const TimeoutCase& row : table) {
        DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
        parameters.timeoutTicks = row.ticks;
        parameters.timeoutMode = row.mode;
        EXPECT_EQ(rig.SetupWord(parameters, 0x211C), row.word) << row.ticks << " " << row.mode;
    }
}

TEST(DTmOperationCntrlTDC, ClockChangeAloneAsksForSettling)
{
    OperationRig rig;
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), 20000u);
    EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), 0u);
    parameters.clockReference = 0;
    EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), 20000u);
    parameters.testTrigger = 1;
    parameters.acqMode = static_cast<int32_t>(DTmDesc::AcqCalibration);
    parameters.startCountFlag = 1;
    EXPECT_EQ(rig.SetupWord(parameters, 0x2150), 5u);
    EXPECT_EQ(rig.device.LastWritten(0x2110), 0x100u);
    EXPECT_EQ(rig.device.LastWritten(0x2140), 0u);
}

// A reset programs the clock synthesizer again and selects the internal
// reference: the setup after it waits for the clock as the first setup does,
// whatever reference the setups before the reset chose.
TEST(DTmOperationCntrlTDC, TheSetupAfterAResetWaitsForTheClock)
{
    constexpr uint32_t Settling = 20000;
    struct Row
    {
        int32_t before;
        int32_t after;
    };
    for (const Row& row : {Row{0, 0}, Row{0, 1}, Row{1, 0}, Row{1, 1}}) {
        SCOPED_TRACE(std::to_string(row.before) + " then " + std::to_string(row.after));
        OperationRig rig;
        DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
        parameters.clockReference = row.before;
        EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), Settling);
        EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), 0u);
        rig.cntrl.MakeReset();
        EXPECT_EQ(rig.Load("Reset"),
                  (Trace{"W 2140 00000001", "W 0B2C 1F808000", "W 0B20 00000400", "W 0B24 00050000"}));
        parameters.clockReference = row.after;
        EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), Settling);
        EXPECT_EQ(rig.cntrl.MakeSetup(parameters).Get(), 0u);
    }
}

TEST(DTmOperationCntrlTDC, LedBitsAccumulateOnTheControlWord)
{
    OperationRig rig;
    rig.cntrl.MakeStart();
    rig.cntrl.MakeLED(2);
    EXPECT_EQ(rig.Load("LED"), (Trace{"W 2110 80000001"}));
    rig.cntrl.MakeLED(4);
    EXPECT_EQ(rig.Load("LED"), (Trace{"W 2110 80000001"}));
    rig.cntrl.MakeLED(-1);
    EXPECT_EQ(rig.Load("LED"), (Trace{"W 2110 80000001"}));
    rig.cntrl.MakeLED(1);
    rig.cntrl.MakeStop();
    EXPECT_EQ(rig.Load("Stop"), (Trace{"W 2110 40000000"}));
}

TEST(DTmOperationCntrlTDC, ASetupKeepsTheLedColourAndClearsTheRest)
{
    struct Case
    {
        int32_t colour;
        int32_t startCountFlag;
        uint32_t setupWord;
    };
    const Case cases[] = {{1, 0, 0x40000000u}, {2, 1, 0x80000100u}, {3, 0, 0xC0000000u}, {0, 1, 0x00000100u}};
    for (const char* model : {"JR596", "JR576"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model) + " colour " + std::to_string(c.colour));
            OperationRig rig(model);
            DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
            parameters.aux1Signal = DTmOperationCntrlTDC::SignalARM;
            rig.cntrl.MakeSetup(parameters);
            rig.cntrl.MakeStart();
            rig.cntrl.MakeLED(c.colour);
            rig.Load("LED");
            // The run bit and the auxiliary bits of the setup before go, the
            // colour stays for the setup, its start and its stop.
            parameters.aux1Signal = 0;
            parameters.startCountFlag = c.startCountFlag;
            EXPECT_EQ(rig.SetupWord(parameters, 0x2110), c.setupWord);
            rig.cntrl.MakeStart();
            rig.Load("Start");
            EXPECT_EQ(rig.device.LastWritten(0x2110), c.setupWord | 1u);
            rig.cntrl.MakeStop();
            rig.Load("Stop");
            EXPECT_EQ(rig.device.LastWritten(0x2110), c.setupWord);
        }
    }
}

TEST(DTmOperationCntrlTDC, AuxiliaryConnectorsOfJR596)
{
    OperationRig rig("JR596");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.aux1Signal = DTmOperationCntrlTDC::SignalARM;
    parameters.aux1Config = 1;
    parameters.aux2Signal = DTmOperationCntrlTDC::SignalRDY;
    parameters.vetoMode = 2;
    EXPECT_EQ(rig.SetupWord(parameters, 0x21C0), 0x00040009u);
    // The ARM bit of the control word waits for the next start.
    EXPECT_EQ(rig.device.LastWritten(0x2110), 0u);
    rig.cntrl.MakeStart();
    rig.Load("Start");
    EXPECT_EQ(rig.device.LastWritten(0x2110), 0x801u);
    parameters.aux1Signal = 0;
    parameters.aux2Signal = DTmOperationCntrlTDC::SignalEND;
    parameters.aux2Config = 0;
    EXPECT_EQ(rig.SetupWord(parameters, 0x21C0), 0x00020008u);
    rig.cntrl.MakeStop();
    rig.Load("Stop");
    EXPECT_EQ(rig.device.LastWritten(0x2110), 0x1000u);
}

TEST(DTmOperationCntrlTDC, AuxiliaryConnectorsAndVetoOfJR576)
{
    OperationRig rig("JR576");
    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.aux1Signal = 0x41;
    parameters.aux1Config = 3;
    parameters.aux2Signal = DTmOperationCntrlTDC::SignalClock;
    parameters.aux2Config = 1 | 0x1234 << 8;
    parameters.vetoMode = static_cast<int32_t>(0x80000002u);
    EXPECT_EQ(rig.SetupWord(parameters, 0x21C0), 0x000AA281u);
    EXPECT_EQ(rig.device.LastWritten(0x2110), 0u);
    const Trace setup = rig.Load("Setup");
    EXPECT_EQ(setup[5], "W 21C4 00001234");
    EXPECT_EQ(setup[6], "W 21C4 00011234");
    parameters.aux1Signal = DTmOperationCntrlTDC::SignalClock;
    parameters.aux1Config = 0x5600;
    parameters.aux2Signal = 0;
    EXPECT_EQ(rig.SetupWord(parameters, 0x21C4), 0x10056u);
    parameters.aux1Signal = 0;
    EXPECT_EQ(rig.SetupWord(parameters, 0x21C4), 0u);
}

struct StatusCase
{
    uint32_t word;
    MvAcqStatus state;
    bool locked;
    uint32_t mode;
};

TEST(DTmOperationCntrlTDC, StatusWordDecodes)
{
    const StatusCase table[] = {
        {0x0, MvAcqStopped, false, 0},  {0x3, MvAcqArmed, false, 0},
        {0x4, MvAcqDone, false, 0},     {0x1, MvAcqTriggered, false, 0},
        {0x140, MvAcqStopped, true, 1}, {0x125, MvAcqTriggered, false, 0x80000000u},
        {0x20, MvAcqStopped, false, 0},
    };
    OperationRig rig;
    for (const StatusCase& row : table) {
        rig.device.Script(0x2118, {row.word});
        rig.device.GetControl().Read("AcqStatus");
        MvAcqStatus state = MvAcqIdle;
        bool locked = !row.locked;
        uint32_t mode = 99;
        EXPECT_EQ(rig.cntrl.GetAcqState(&state, &locked).GetCode(), 0);
        EXPECT_EQ(rig.cntrl.GetAcqMode(&mode).GetCode(), 0);
        EXPECT_EQ(state, row.state) << row.word;
        EXPECT_EQ(locked, row.locked) << row.word;
        EXPECT_EQ(mode, row.mode) << row.word;
        uint32_t flags = 0;
        EXPECT_EQ(rig.cntrl.IsRunning(&flags), (row.word & 1) != 0);
        EXPECT_EQ(flags, row.word);
    }
    rig.device.Script(0x2118, {0xFFFFFFFF});
    rig.device.GetControl().Read("Status");
    MvAcqStatus state = MvAcqIdle;
    uint32_t mode = 99;
    EXPECT_EQ(rig.cntrl.GetAcqState(&state, nullptr).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(rig.cntrl.GetAcqMode(&mode).GetCode(), MORVANE_ERROR_IO_READ);
    EXPECT_EQ(state, MvAcqIdle);
    EXPECT_EQ(mode, 99u);
    rig.device.Script(0x2178, {1});
    rig.device.GetControl().Read("PhaseStatus");
    bool phase = false;
    EXPECT_EQ(rig.cntrl.CheckPhaseLocked(&phase).GetCode(), 0);
    EXPECT_TRUE(phase);
}

} // namespace
