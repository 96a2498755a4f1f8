#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GEnCaliber.h"
#include "GEnCommonCntrl.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvCalControls.h"
#include "MvStatusCodes.h"
#include "PartsTestBoard.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDelayMap.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalDescKX858.h"
#include "TRcTimebaseCntrlLikeKX858.h"
#include "TRcZkbus2ConfigStruct.h"
#include "TestGenSetup.h"
#include "TestIniFile.h"
#include "TestRcDescField.h"
#include "TestRcSetups.h"
#include "UTlAttrList.h"

namespace timebase_kx858_test {

using Trace = std::vector<std::string>;

constexpr uint32_t Fen = TRcTimebaseCntrlLikeKX858::Fen863Base;
constexpr uint32_t MainControl = Fen;
constexpr uint32_t ClockSelection = Fen + 4;
constexpr uint32_t ZkbusRegister = Fen + 8;
constexpr uint32_t ClockDelay = Fen + 12;
constexpr uint32_t ClockDistribution = Fen + 16;
constexpr uint32_t DutyCycle01 = Fen + 36;
constexpr uint32_t DutyCycle23 = Fen + 40;
constexpr uint32_t TriggerSource = Fen + 44;
constexpr uint32_t TriggerFunction = Fen + 48;
constexpr uint32_t TriggerSyncTac = Fen + 52;
constexpr uint32_t PowerEnable = Fen + 56;
constexpr uint32_t TacOffset = Fen + 256;
constexpr uint32_t FirstAdcDelay = Fen + 20;
constexpr uint32_t NumBank = TRcTimebaseCntrlLikeKX858::SsrNumBankAddress;
constexpr uint32_t NSegPerBank = TRcTimebaseCntrlLikeKX858::SsrNSegPerBankAddress;
constexpr uint32_t RdBNum = TRcTimebaseCntrlLikeKX858::SsrRdBNumAddress;
constexpr uint32_t MainControl13 = TRcTimebaseCntrlLikeKX858::MainControl13Address;

// The KX858 timebase of one board on a device that writes its accesses
// down, with the setups of a one-module instrument; the descriptor's fields
// are set before the control is made.
class Kx858TimebaseRig : public PartsTestBoard
{
public:
    explicit Kx858TimebaseRig(int32_t timebaseType = 6)
    {
        desc.values.timebaseType = timebaseType;
        desc.values.triggerType = 2;
        calDesc.values.delay = 6;
        // External clock thresholds up to 6 V either way.
        TestRcDescField(desc, "extClkRn", 12000);
    }

    TRcTimebaseCntrlLikeKX858& Cntrl()
    {
        if (!cntrl) {
            setup = std::make_unique<TestGenSetup>(setupList, desc);
            cntrl = std::make_unique<TRcTimebaseCntrlLikeKX858>(
                parts, calParts, timers, kx858CalDesc, delayMap, list, desc, &device.GetControl(), ini);
            cntrl->AddToLoadLists(&device.GetControl());
        }
        return *cntrl;
    }
    // Codes the setup as the board does (no list) and loads "FullSetup".
    Trace Load()
    {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        Cntrl().ConfigureForNewSetup(nullptr, *setup, setup->conf, nullptr, &required);
        EXPECT_EQ(TRcTimebaseCntrlLikeKX858::RequiresFullLoad, required);
        device.TakeTrace();
        device.GetControl().Load("FullSetup");
        return device.TakeTrace();
    }
    uint32_t Word(uint32_t address)
    {
        Load();
        return device.LastWritten(address);
    }
    // The writes of a named list loaded at once.
    Trace LoadList(const char* name)
    {
        device.TakeTrace();
        device.GetControl().Load(name);
        return device.TakeTrace();
    }

    TRcCalDescKX858 kx858CalDesc{1, 1};
    TestIniFile ini;
    TRcCalDelayMap delayMap{list,    parts, TRcCal::IdBoard_CalDelay, *timers.Get(TRcCalTimers::TimerDelay),
                            calDesc, desc};
    std::unique_ptr<TestGenSetup> setup;
    std::unique_ptr<TRcTimebaseCntrlLikeKX858> cntrl;
};

bool Writes(const Trace& trace, uint32_t address)
{
    return !TestTraceDevice::WrittenTo(trace, address).empty();
}

TEST(TRcTimebaseCntrlLikeKX858, TheFullSetupCarriesTheChipTheThresholdAndTheBankRegisters)
{
    for (const int32_t timebaseType : {6, 8}) {
        SCOPED_TRACE(timebaseType);
        Kx858TimebaseRig rig(timebaseType);
        rig.Cntrl();
        const Trace trace = rig.Load();
        for (const uint32_t address :
             {MainControl, ClockSelection, ZkbusRegister, ClockDelay, ClockDistribution, TriggerSource,
              TriggerFunction, TriggerSyncTac, PowerEnable, TacOffset, NumBank, NSegPerBank, RdBNum,
              MainControl13, 0xA38u})
            EXPECT_TRUE(Writes(trace, address)) << std::hex << address;
        EXPECT_FALSE(Writes(trace, TRcTimebaseCntrlLikeKX858::SsrWrBNumAddress));
        EXPECT_EQ(0x8000000u, rig.device.LastWritten(0xA38));
        EXPECT_EQ(0u, rig.device.LastWritten(NumBank));
        EXPECT_EQ(0u, rig.device.LastWritten(MainControl13));
        // The TAC offset sits at bit 16 on timebase type 6, at 20 otherwise.
        const uint32_t tac = rig.device.LastWritten(TacOffset);
        EXPECT_EQ(0u, tac & ((1u << (timebaseType == 6 ? 16 : 20)) - 1)) << std::hex << tac;
        EXPECT_EQ(1.1, rig.cntrl->GetBaseTrigDelayOnZKBus());
        EXPECT_EQ(0, rig.cntrl->GetFENCtrl(0));
    }
}

TEST(TRcTimebaseCntrlLikeKX858, TheThresholdRegisterFollowsTheTriggerType)
{
    struct Case
    {
        int32_t triggerType;
        double volts;
        uint32_t address;
        uint32_t code;
    };
    const Case cases[] = {{1, 0.0, 0xA14, 128}, {3, 0.0, 0xA14, 128}, {2, 3.0, 0xA38, 255},
                          {2, -3.0, 0xA38, 0},  {4, 1.0, 0xA38, 170}, {2, 0.5, 0xA38, 149}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.triggerType << " " << c.volts);
        Kx858TimebaseRig rig;
        rig.desc.values.triggerType = c.triggerType;
        rig.Cntrl();
        rig.setup->tb->SetExtClkThreshold(c.volts);
        rig.setup->Update();
        EXPECT_EQ(c.code << 20, rig.Word(c.address));
    }
}

TEST(TRcTimebaseCntrlLikeKX858, ADelayCellGivesTheAdcDelaysExceptOnTimebaseType8)
{
    struct Case
    {
        int32_t timebaseType;
        MvDelayCase delayCase;
        bool coded;
    };
    // Delay case 99 has no cell: its delays stay 0.
    const Case cases[] = {{6, 1, true}, {6, 99, false}, {8, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timebaseType << " " << c.delayCase);
        Kx858TimebaseRig rig(c.timebaseType);
        rig.Cntrl();
        rig.setup->conf.values.delayCase = c.delayCase;
        rig.setup->conf.values.adcSampleRate = 1e9;
        rig.Load();
        const TRcCalibratorDelay* cell = rig.delayMap.Get(TRcCalDelayIndex(0, 1));
        ASSERT_NE(nullptr, cell);
        EXPECT_EQ(nullptr, rig.delayMap.Get(TRcCalDelayIndex(0, 99)));
        for (uint32_t adc = 0; adc < 4; ++adc) {
            const auto code = static_cast<uint32_t>(cell->GetCorrDelay(static_cast<int32_t>(adc), 1e9));
            ASSERT_NE(0u, code);
            const uint32_t word = ((code & 0x3F) | ((code & 0x3FC0) << 2)) << 16;
            EXPECT_EQ(c.coded ? word : 0u, rig.device.LastWritten(FirstAdcDelay + 4 * adc)) << adc;
        }
    }
}

TEST(TRcTimebaseCntrlLikeKX858, BanksAreNumberedFromOneAndWrapWhenRead)
{
    Kx858TimebaseRig rig;
    rig.Cntrl();
    EXPECT_EQ(0, rig.cntrl->GetReadBank());
    // Before any setup, one bank: stepping cannot divide by zero.
    EXPECT_EQ(0, rig.cntrl->GoToNextBank().GetCode());
    EXPECT_EQ(0, rig.cntrl->GetReadBank());
    EXPECT_EQ(1u, rig.cntrl->GetWriteBankRef());

    rig.setup->tb->SetMemBanks(3);
    rig.setup->Update();
    const int32_t banks = rig.setup->tb->GetMemBanks(UTlVar::Status::Coherent);
    ASSERT_GT(banks, 1);
    rig.setup->tb->SetMemSegments(6);
    rig.setup->Update();
    rig.Load();
    EXPECT_EQ(static_cast<uint32_t>(banks), rig.device.LastWritten(NumBank));
    EXPECT_EQ(static_cast<uint32_t>(rig.setup->tb->GetMemSegments(UTlVar::Status::Coherent)),
              rig.device.LastWritten(NSegPerBank));
    std::vector<int32_t> cursor;
    for (int32_t i = 0; i < banks + 1; ++i) {
        const Trace trace = [&] {
            rig.device.TakeTrace();
            EXPECT_EQ(0, rig.cntrl->GoToNextBank().GetCode());
            return rig.device.TakeTrace();
        }();
        EXPECT_EQ(static_cast<uint32_t>(cursor.empty() ? 1 : cursor.back() + 1),
                  rig.device.LastWritten(RdBNum));
        cursor.push_back(rig.cntrl->GetReadBank());
    }
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < banks + 1; ++i)
        expected.push_back((i + 1) % banks);
    EXPECT_EQ(expected, cursor);
    // A new setup starts the banks again.
    rig.Load();
    EXPECT_EQ(0, rig.cntrl->GetReadBank());
    EXPECT_EQ(0u, rig.cntrl->GetWriteBankRef());
}

TEST(TRcTimebaseCntrlLikeKX858, TheWriteBankTellsWhetherDataAreReady)
{
    struct Case
    {
        uint32_t writeBank;
        int32_t steps;
        int32_t code;
        bool ready;
    };
    const Case cases[] = {{0xFFFFFFFF, 0, MORVANE_ERROR_IO_READ, false},
                          {0x80000000, 0, 0, true},
                          {0, 0, 0, false},
                          {2, 0, 0, true},
                          {1, 1, 0, false},
                          {0x80000001, 1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.writeBank << " after " << c.steps);
        Kx858TimebaseRig rig;
        rig.Cntrl();
        rig.Load();
        for (int32_t i = 0; i < c.steps; ++i)
            rig.cntrl->GoToNextBank();
        rig.device.Script(TRcTimebaseCntrlLikeKX858::SsrWrBNumAddress, {c.writeBank});
        rig.device.GetControl().Read("SSRWriteBank");
        bool ready = !c.ready;
        EXPECT_EQ(c.code, rig.cntrl->AcqDataReady(&ready).GetCode());
        EXPECT_EQ(c.ready, ready);
    }
}

TEST(TRcTimebaseCntrlLikeKX858, ResetType2StopsTheBankedAcquisitionFirst)
{
    for (const TRcBaseCntrl::ResetType type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        Kx858TimebaseRig rig;
        rig.Cntrl();
        rig.Load();
        rig.cntrl->ConfigureForReset(type);
        const Trace trace = rig.LoadList("ResetForStopSSR");
        EXPECT_EQ(type == 2 ? 0x800000u : 0u, rig.device.LastWritten(MainControl13));
    }
}

TEST(TRcTimebaseCntrlLikeKX858, TheMezzanineIOClockSetsMainControl13)
{
    Kx858TimebaseRig rig;
    rig.Cntrl();
    EXPECT_EQ(0u, rig.Word(MainControl13));
}

// The trigger function, source and synchronisation words of setups that
// differ from the plain one (edge, no hold-off, no calibration) in one
// respect.
TEST(TRcTimebaseCntrlLikeKX858, TriggerWordsFollowTheClassHoldOffAndCalibrationControls)
{
    struct Case
    {
        const char* what;
        std::function<void(Kx858TimebaseRig&)> change;
        uint32_t sourceMask;
        uint32_t source;
        uint32_t function;
    };
    const std::vector<Case> cases{
        {"plain", [](Kx858TimebaseRig&) {}, 0xFC000000u, 0u, 0u},
        {"NOR", [](Kx858TimebaseRig& rig) { rig.setup->trigger.m_trigClass = 4; }, 1u << 29, 1u << 29, 0u},
        {"AND", [](Kx858TimebaseRig& rig) { rig.setup->trigger.m_trigClass = 5; }, 1u << 29, 1u << 29, 0u},
        {"OR", [](Kx858TimebaseRig& rig) { rig.setup->trigger.m_trigClass = 3; }, 1u << 29, 0u, 0u},
        {"hold-off by time",
         [](Kx858TimebaseRig& rig) {
             rig.setup->tb->SetTrigHoldByTimeValue(1e-6);
             rig.setup->Update();
         },
         3u << 30, 1u << 31, 0x140000u},
        {"hold-off by events, whatever the time",
         [](Kx858TimebaseRig& rig) {
             rig.setup->trigger.SetTrigHoldType(1);
             rig.setup->trigger.Update();
             rig.setup->tb->SetTrigHoldByTimeValue(1e-6);
             rig.setup->Update();
         },
         3u << 30, 3u << 30, 0x140000u},
        {"TDC resync calibration",
         [](Kx858TimebaseRig& rig) { rig.setup->conf.AddCalFlag(MvCalTrigOnFADC2); }, 7u << 26, 5u << 26, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kx858TimebaseRig rig;
        rig.Cntrl();
        c.change(rig);
        rig.Load();
        EXPECT_EQ(c.source, rig.device.LastWritten(TriggerSource) & c.sourceMask)
            << std::hex << rig.device.LastWritten(TriggerSource);
        EXPECT_EQ(c.function, rig.device.LastWritten(TriggerFunction));
    }
}

TEST(TRcTimebaseCntrlLikeKX858, TheSynchronisationWordFollowsStartOnTriggerAndTheCalibrationControls)
{
    struct Case
    {
        const char* what;
        std::function<void(Kx858TimebaseRig&)> change;
        uint32_t mask;
        uint32_t value;
    };
    const std::vector<Case> cases{
        {"plain: normal mode, stop 010", [](Kx858TimebaseRig&) {}, 0x3F0000u, (2u << 20) | (2u << 16)},
        {"timebase type 12 stops 101", [](Kx858TimebaseRig& rig) { rig.desc.values.timebaseType = 12; },
         0x70000u, 5u << 16},
        {"TDC calibration, synchro 1",
         [](Kx858TimebaseRig& rig) {
             rig.setup->conf.AddCalFlag(MvCalTrigOnFADC2);
             rig.setup->conf.values.torTDCSynchro = 1;
         },
         3u << 20, 3u << 20},
        {"TDC calibration, synchro 0",
         [](Kx858TimebaseRig& rig) { rig.setup->conf.AddCalFlag(MvCalTrigOnFADC2); }, 3u << 20, 2u << 20},
        {"trigger level calibration",
         [](Kx858TimebaseRig& rig) { rig.setup->conf.AddCalFlag(MvCalFEN863TrigCalibration); }, 3u << 22,
         1u << 23},
        {"sync override and inverted resync",
         [](Kx858TimebaseRig& rig) {
             rig.setup->conf.AddCalFlag(static_cast<MvCalControls>(MvCalSyncOverride | MvCalInvertTDCResync));
         },
         0x80000u, 0x80000u},
        {"sync override alone", [](Kx858TimebaseRig& rig) { rig.setup->conf.AddCalFlag(MvCalSyncOverride); },
         0x80000u, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kx858TimebaseRig rig(6);
        rig.Cntrl();
        c.change(rig);
        rig.Load();
        EXPECT_EQ(c.value, rig.device.LastWritten(TriggerSyncTac) & c.mask)
            << std::hex << rig.device.LastWritten(TriggerSyncTac);
    }
}

TEST(TRcTimebaseCntrlLikeKX858, GeneratorWordsByReferenceClockProcessorAndMode)
{
    struct Case
    {
        int32_t refClock;
        bool processor;
        bool mezzIOClocks;
        uint32_t clockSelection;
        uint32_t distribution;
    };
    const Case cases[] = {
        {0, false, false, 0x3A00000, 0x70000},  {0, true, false, 0x3800000, 0x70000},
        {0, false, true, 0x3A00000, 0x40000},   {1, false, false, 0x3A20000, 0x70000},
        {1, true, true, 0x3820000, 0x40000},    {501, false, false, 0x31B0000, 0x70000},
        {501, true, false, 0x31B0000, 0x70000}, {502, true, true, 0x38B0000, 0x40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.refClock << " processor " << c.processor << " mode 10 " << c.mezzIOClocks);
        Kx858TimebaseRig rig;
        TestRcDescField(rig.desc, "mode", 1, 10);
        rig.Cntrl();
        ASSERT_GT(2, rig.setup->timebase.SetRefClockSource(c.refClock).GetSeverity());
        if (c.mezzIOClocks) {
            ASSERT_EQ(0, rig.setup->acq.SetAcqMode(10).GetSeverity());
            rig.setup->Update();
            ASSERT_EQ(10, rig.setup->acq.GetAcqMode(UTlVar::Status::Coherent));
        }
        TestPartsDesc genDesc;
        genDesc.values.nbrDigChannels = c.processor ? 0 : 1;
        ASSERT_EQ(c.processor, genDesc.IsProcessor());
        HW_ListExec list("GenSetup");
        GEnCommonCntrl common;
        GEnCaliber caliber;
        rig.device.TakeTrace();
        EXPECT_EQ(
            0u,
            rig.cntrl->GetFEN863().ConfigureForGenSetup(&list, *rig.setup, genDesc, common, caliber).Get());
        list.Execute(rig.device);
        const Trace trace = rig.device.TakeTrace();
        const std::vector<std::pair<uint32_t, uint32_t>> expected = {{MainControl, 0x330000},
                                                                     {ClockSelection, c.clockSelection},
                                                                     {ZkbusRegister, 0x2000000},
                                                                     {ClockDelay, 0},
                                                                     {ClockDistribution, c.distribution},
                                                                     {DutyCycle01, 0},
                                                                     {DutyCycle23, 0},
                                                                     {TacOffset, 0x8000000},
                                                                     {TriggerSource, 0},
                                                                     {TriggerFunction, 0},
                                                                     {TriggerSyncTac, 0x40620000},
                                                                     {PowerEnable, 0x6F30000}};
        ASSERT_EQ(expected.size(), trace.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "W %04X %08X", expected[i].first, expected[i].second);
            EXPECT_EQ(line, trace[i]) << i;
        }
    }
}

TEST(TRcTimebaseCntrlLikeKX858, ASetupWithoutGeneratorSetupsTakesTheInternalReferenceClock)
{
    Kx858TimebaseRig rig;
    rig.Cntrl();
    TestRcInstrSetup plain(rig.setupList, rig.desc);
    ASSERT_EQ(nullptr, plain.GetGEnTimebaseSetup());
    TestPartsDesc genDesc;
    GEnCommonCntrl common;
    GEnCaliber caliber;
    HW_ListExec list("GenSetup");
    rig.cntrl->GetFEN863().ConfigureForGenSetup(&list, plain, genDesc, common, caliber);
    list.Execute(rig.device);
    EXPECT_EQ(genDesc.IsProcessor() ? 0x3800000u : 0x3A00000u, rig.device.LastWritten(ClockSelection));
}

// The trigger source word from the enabled internal sources: a source sets
// the bit of its channel's physical position and, at 21 up, its polarity
// (slope Neg, inverted for NOR and AND); a source beyond position 3 sets
// none. Trigger type 3 codes every source at position 0. On a module
// outside a sync-bus chain, a support that resynchronises the trigger
// output clears the sync word's bit 22.
TEST(TRcTimebaseCntrlLikeKX858, EnabledSourcesCodeTheirPositionAndPolarity)
{
    struct Case
    {
        const char* what;
        int32_t triggerType;
        int32_t position;
        int32_t slope;
        int32_t triggerClass;
        bool resyncOut;
        uint32_t source;
        uint32_t resyncBit;
    };
    const Case cases[] = {
        {"position 2, Pos, edge", 2, 2, 0, 0, false, 1u << 18, 1u << 22},
        {"position 2, Neg, edge", 2, 2, 1, 0, false, (1u << 18) | (1u << 23), 1u << 22},
        {"position 1, Neg, NOR", 2, 1, 1, 4, false, (1u << 17) | (1u << 29), 1u << 22},
        {"position 1, Pos, AND", 2, 1, 0, 5, false, (1u << 17) | (1u << 22) | (1u << 29), 1u << 22},
        {"position 3, trigger type 3", 3, 3, 1, 0, false, (1u << 16) | (1u << 21), 1u << 22},
        {"position 5 codes no bit", 2, 5, 1, 0, false, 0u, 1u << 22},
        {"position 5 with a resynchronised output", 2, 5, 1, 0, true, 0u, 0u},
        {"position 0 with a resynchronised output", 2, 0, 0, 0, true, 1u << 16, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Kx858TimebaseRig rig;
        rig.desc.values.triggerType = c.triggerType;
        rig.Cntrl();
        const TRcChanDesc base(rig.desc, rig.desc, nullptr, 0, 1, -1);
        const TRcChanDesc channel(base, base.GetEntry(), c.position, 0);
        TestTriggerSource& source = rig.setup->trigger.AddInternal(0, channel);
        source.SetEnabled(true);
        source.m_trigSlope = c.slope;
        rig.setup->trigger.m_trigClass = c.triggerClass;
        if (c.resyncOut)
            rig.setup->support
                .AddControlIO(TRcSupportSetup::ControlIOTrigOut, TRcSupportControlIO::KindTrigOut)
                .m_qual1 = 1;
        rig.Load();
        EXPECT_EQ(c.source, rig.device.LastWritten(TriggerSource) & 0x3FFF0000u)
            << std::hex << rig.device.LastWritten(TriggerSource);
        EXPECT_EQ(c.resyncBit, rig.device.LastWritten(TriggerSyncTac) & (1u << 22))
            << std::hex << rig.device.LastWritten(TriggerSyncTac);
    }
}

} // namespace timebase_kx858_test
