#include "BrisaRig.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_Reg32BitRO.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "TRcCalDescBrisa.h"
#include "TRcCalTimers.h"
#include "TRcChanDesc.h"
#include "TRcTimebaseCntrlBrisa.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace brisa_timebase_test {

constexpr uint32_t Fen = 0x1A00;
constexpr uint32_t ClockSelection = Fen + 4;
constexpr uint32_t ZkbusRegister = Fen + 8;
constexpr uint32_t ClockDelay = Fen + 12;
constexpr uint32_t ClockDistribution = Fen + 16;
constexpr uint32_t TriggerSource = Fen + 44;
constexpr uint32_t TriggerFunction = Fen + 48;
constexpr uint32_t TriggerSyncTac = Fen + 52;
constexpr uint32_t TacOffset = Fen + 256;
constexpr uint32_t ExtClockLevel = 0xA14;
constexpr uint32_t NumBank = 0x320;
constexpr uint32_t NSegPerBank = 0x324;
constexpr uint32_t RdBNum = 0x32C;
constexpr uint32_t MainControl13 = 0x330;

// Reaches the bank registers and count, which no list of the timebase
// reads back.
class TestTimebaseBrisa : public TRcTimebaseCntrlBrisa
{
public:
    using TRcTimebaseCntrlBrisa::TRcTimebaseCntrlBrisa;

    HW_RegisterA& WriteBank() { return *m_ssrWrBNum; }
    HW_RegisterA& ReadBank() { return *m_ssrRdBNum; }
    void SetNbrBanks(int32_t banks) { m_nbrBanks = banks; }
};

// The Brisa timebase of one board on the recording device, with the setups
// of a one-module instrument.
class BrisaTimebaseRig : public BrisaRig
{
protected:
    BrisaTimebaseRig()
    {
        timebase = std::make_unique<TestTimebaseBrisa>(parts, calParts, timers, calDesc, attributes, desc,
                                                       &device.GetControl(), ini);
    }
    TRcFEN863Brisa& Fen863() { return timebase->GetFEN863(); }
    DDrStatus Code()
    {
        EXPECT_LT(setup.Update().GetSeverity(), 2);
        HW_ListExec list("new setup");
        const DDrStatus status = Fen863().CodeTrigAndTac_Brisaian(list, setup, desc, setup.conf);
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        return status;
    }
    TRcTimebaseCntrlA::RequiredOperation NewSetup()
    {
        EXPECT_LT(setup.Update().GetSeverity(), 2);
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        HW_ListExec list("new setup");
        timebase->ConfigureForNewSetup(&list, setup, setup.conf, nullptr, &required);
        device.TakeTrace();
        EXPECT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        return required;
    }
    std::vector<std::string> Writes(uint32_t address)
    {
        std::vector<std::string> words;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "W %04X ", address);
        for (const std::string& line : device.trace) {
            if (line.rfind(prefix, 0) == 0) {
                words.push_back(line.substr(7));
            }
        }
        return words;
    }

    TestIniFile ini;
    TRcCalTimers timers{attributes};
    TRcCalDescBrisa calDesc{1};
    std::unique_ptr<TestTimebaseBrisa> timebase;
    TestPartsDesc setupDesc;
    UTlAttrList setupList{1};
    TestRcInstrSetup setup{setupList, setupDesc};
};

// The trigger words from the sources, the pattern, the class, the
// calibration flags and the hold-off; the sync word's bits 16-23.
TEST_F(BrisaTimebaseRig, TriggerSourceFunctionAndSyncWords)
{
    const TRcChanDesc first(setupDesc, setupDesc, nullptr, 0, 1, -1);
    const TRcChanDesc third(setupDesc, setupDesc, nullptr, 2, 3, -1);
    const TRcChanDesc external(setupDesc, setupDesc, nullptr, -1, 1, -1);
    TestTriggerSource& sourceA = setup.trigger.AddInternal(0, first);
    TestTriggerSource& sourceC = setup.trigger.AddInternal(0, third);
    TestTriggerSource& sourceExt = setup.trigger.AddExternal(0, external);
    struct Case
    {
        bool a;
        bool c;
        bool ext;
        int32_t slopeA;
        int32_t triggerClass;
        uint32_t flags;
        uint32_t source;
        uint32_t function;
        uint32_t sync;
    };
    const Case cases[] = {
        // Nothing enabled: not resynchronised on the bus-free module without
        // support resync (01 in bits 22-23), normal acquisition (010 in
        // 16-18, 10 in 20-21).
        {false, false, false, 0, 0, 0, 0x0, 0, 0x00620000},
        {true, false, false, 0, 0, 0, 1u << 16, 0, 0x00620000},
        {true, false, false, 1, 0, 0, 1u << 16 | 1u << 21, 0, 0x00620000},
        {true, true, false, 1, 4, 0, 1u << 16 | 1u << 18 | 1u << 23 | 1u << 29, 0, 0x00620000},
        {false, false, true, 0, 3, 0, 1u << 20, 0, 0x00620000},
        {false, false, true, 0, 5, 0, 1u << 20 | 1u << 25 | 1u << 29, 0, 0x00620000},
        {false, false, false, 0, 0, MvCalTrigOnFADC2, 5u << 26, 0, 0x00620000},
        {false, false, false, 0, 0, MvCalTrigOnFADC2 | MvCalFEN863TrigCalibration, 5u << 26, 0, 0x00A20000},
        {false, false, false, 0, 0, MvCalSyncOverride | MvCalInvertTDCResync, 0, 0, 0x006A0000},
        {false, false, false, 0, 0, MvCalSyncOverride, 0, 0, 0x00620000},
    };
    for (const Case& c : cases) {
        sourceA.SetEnabled(c.a);
        sourceC.SetEnabled(c.c);
        sourceExt.SetEnabled(c.ext);
        sourceA.m_trigSlope = c.slopeA;
        setup.trigger.m_trigClass = c.triggerClass;
        setup.conf.RemoveCalFlag(static_cast<MvCalControls>(0xFFFFFFFF));
        setup.conf.AddCalFlag(static_cast<MvCalControls>(c.flags));
        Code();
        const std::string label = std::to_string(&c - cases);
        EXPECT_EQ(device.LastWritten(TriggerSource), c.source) << label;
        EXPECT_EQ(device.LastWritten(TriggerFunction), c.function) << label;
        EXPECT_EQ(device.LastWritten(TriggerSyncTac) & 0x00FF0000u, c.sync) << label;
    }
}

// Hold-off by events sets bits 30-31, hold-off by time bit 31 alone; either
// makes the Trigger Function word 0x140000.
TEST_F(BrisaTimebaseRig, HoldOffBitsOfTheTriggerWords)
{
    struct Case
    {
        int32_t holdType;
        double holdTime;
        uint32_t bits;
        uint32_t function;
    };
    for (const Case& c : {Case{0, 0.0, 0x0, 0}, Case{0, 1e-3, 0x80000000u, 0x140000},
                          Case{1, 0.0, 0xC0000000u, 0x140000}, Case{1, 1e-3, 0xC0000000u, 0x140000}}) {
        ASSERT_EQ(setup.trigger.SetTrigHoldType(c.holdType).GetSeverity(), 0);
        setup.trigger.Update();
        ASSERT_EQ(setup.trigger.GetTrigHoldType(), c.holdType);
        ASSERT_EQ(setup.tb->SetTrigHoldByTimeValue(c.holdTime).GetSeverity(), 0);
        Code();
        ASSERT_EQ(setup.tb->GetTrigHoldByTimeValue(), c.holdTime) << "the descriptor offers hold-off by time";
        const std::string label = std::to_string(c.holdType) + " " + std::to_string(c.holdTime);
        EXPECT_EQ(device.LastWritten(TriggerSource) & 0xC0000000u, c.bits) << label;
        EXPECT_EQ(device.LastWritten(TriggerFunction), c.function) << label;
    }
}

TEST_F(BrisaTimebaseRig, AnUncalibratedTdcWarnsAndCodesWhatItAnswers)
{
    EXPECT_EQ(Code().GetCode(), MORVANE_WARN_NOT_CALIBRATED);
    int32_t offset = -1;
    int32_t current = -1;
    ASSERT_EQ(attributes.GetAttrLong(0, "m_tdcOffset", &offset).GetCode(), VI_SUCCESS);
    ASSERT_EQ(attributes.GetAttrLong(0, "m_tdcRefCurrent", &current).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.LastWritten(TacOffset), static_cast<uint32_t>(offset) << 20);
    EXPECT_EQ((device.LastWritten(TriggerSyncTac) >> 24) & 0x3F, static_cast<uint32_t>(current) & 0x3F);
    const std::vector<std::string> trace = device.TakeTrace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0].substr(0, 6), "W 1A30") << "the function before the source";
    EXPECT_EQ(trace[1].substr(0, 6), "W 1A2C");
}

TEST_F(BrisaTimebaseRig, InitAndStartWritesTheClockWordsOnceMore)
{
    ASSERT_LT(setup.Update().GetSeverity(), 2);
    HW_ListExec list("init");
    Fen863().ConfigureForInitAndStart(list, setup, desc);
    ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    std::vector<std::string> trace = device.TakeTrace();
    std::erase_if(trace, [](const std::string& line) { return line.rfind("W ", 0) != 0; });
    ASSERT_GE(trace.size(), 4u);
    const std::vector<std::string> last(trace.end() - 4, trace.end());
    const uint32_t order[] = {ClockSelection, ZkbusRegister, ClockDelay, ClockDistribution};
    for (size_t index = 0; index < 4; ++index) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "W %04X", order[index]);
        EXPECT_EQ(last[index].substr(0, 6), prefix);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), last[index]), 2) << last[index];
    }
}

// Required operation 2 for new FEN863 words, 1 for the same, 2 again once
// the board forgot them; the clock is stopped and restarted for 2.
TEST_F(BrisaTimebaseRig, NewFen863WordsRestartTheClock)
{
    EXPECT_EQ(NewSetup(), 2);
    EXPECT_EQ(Writes(MainControl13), (std::vector<std::string>{"00000000", "10000000"}));
    EXPECT_EQ(NewSetup(), 1);
    EXPECT_EQ(Writes(MainControl13), (std::vector<std::string>{"10000000", "10000000"}));
    timebase->ForgetFEN863Checksum();
    EXPECT_EQ(NewSetup(), 2);
    setup.conf.AddCalFlag(MvCalFEN863TrigCalibration);
    EXPECT_EQ(NewSetup(), 2) << "the sync word changed";
}

TEST_F(BrisaTimebaseRig, ExternalClockLevelAndBanks)
{
    struct Case
    {
        double volts;
        uint32_t code;
    };
    // The setup keeps the threshold within the descriptor's range.
    for (const Case& c : {Case{0.0, 128}, Case{1.0, 170}, Case{-1.0, 85}, Case{0.5, 149}}) {
        setupList.SetAttrDouble(0, "ckThreshLvl", c.volts, false);
        NewSetup();
        EXPECT_EQ(device.LastWritten(ExtClockLevel), c.code << 20) << c.volts;
    }
    EXPECT_EQ(device.LastWritten(NumBank), 0u) << "one bank";
    EXPECT_EQ(device.LastWritten(RdBNum), 0u);
    EXPECT_EQ(device.LastWritten(NSegPerBank), 1u);
}

TEST_F(BrisaTimebaseRig, ReadBanksCycleAndWriteBankTellsReadiness)
{
    NewSetup();
    timebase->SetNbrBanks(4);
    const uint32_t stored[] = {1, 2, 3, 4, 1};
    for (uint32_t expected : stored) {
        EXPECT_EQ(timebase->GoToNextBank().GetCode(), VI_SUCCESS);
        EXPECT_EQ(timebase->ReadBank().RequestedVal(), expected);
    }
    struct Case
    {
        uint32_t writeBank;
        int32_t steps;
        int32_t code;
        bool ready;
    };
    const Case cases[] = {
        {0x80000000, 0, VI_SUCCESS, true}, {0x00000003, 3, VI_SUCCESS, false},
        {0x00000002, 3, VI_SUCCESS, true}, {0x00000000, 0, VI_SUCCESS, false},
        {0x80000003, 3, VI_SUCCESS, true}, {0xFFFFFFFF, 0, MORVANE_ERROR_IO_READ, false},
    };
    for (const Case& c : cases) {
        NewSetup();
        timebase->SetNbrBanks(4);
        for (int32_t step = 0; step < c.steps; ++step) {
            timebase->GoToNextBank();
        }
        device.Script(0x328, {c.writeBank});
        HW_ListExec list("write bank");
        Read(list, timebase->WriteBank(), nullptr);
        ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
        bool ready = !c.ready;
        EXPECT_EQ(timebase->AcqDataReady(&ready).GetCode(), c.code) << std::hex << c.writeBank;
        EXPECT_EQ(ready, c.ready) << std::hex << c.writeBank;
    }
    EXPECT_EQ(timebase->AcqDataReady(nullptr).GetCode(), VI_ERROR_PARAMETER1);
}

TEST_F(BrisaTimebaseRig, RegisterThirteenCommands)
{
    HW_ListExec list("commands");
    EXPECT_EQ(timebase->Reset(list, 2).GetCode(), VI_SUCCESS);
    timebase->ConfigureForAdcReset(list);
    timebase->ConfigureForClockStop(list);
    timebase->ConfigureForClockStart(list);
    ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.trace.front(), "W 0330 10800000") << "before main control register 1";
    EXPECT_EQ(Writes(MainControl13), (std::vector<std::string>{"10800000", "18800000", "10800000", "00800000",
                                                               "00800000", "10800000"}));
    EXPECT_TRUE(Traced("wait 10"));
}

TEST_F(BrisaTimebaseRig, InitialisationCodesTheMainControlWordsAndStartsTheClock)
{
    ASSERT_LT(setup.Update().GetSeverity(), 2);
    HW_ListExec list("init");
    const DDrSettlingTime settling = timebase->ConfigureForInit(list, setup);
    EXPECT_GE(settling.Get(), 100000u);
    ASSERT_EQ(list.Execute(device).GetCode(), VI_SUCCESS);
    EXPECT_EQ(device.LastWritten(0x300), 0x400000u) << "no sync-bus clock";
    EXPECT_EQ(timebase->GetMainControl1Value(), 0x400000u);
    EXPECT_EQ(device.LastWritten(0x30C), 0x40020000u | 0x2000000u);
    EXPECT_EQ(Writes(MainControl13), (std::vector<std::string>{"00000000", "10000000"}));
    EXPECT_EQ(device.LastWritten(ExtClockLevel), 128u << 20);
}

} // namespace brisa_timebase_test
