#include <gtest/gtest.h>

#include "DDrDescManager.h"
#include "DDrInstrMutex.h"
#include "DTmBoardRig.h"
#include "DTmChannelCntrlStd.h"
#include "DTmFamily.h"
#include "DTmHit.h"
#include "DTmRamp.h"
#include "DTmSample.h"
#include "DTmSine.h"
#include "FailingAllocations.h"
#include "MissingTool.h"
#include "MvStatusCodes.h"
#include "TestDesc.h"
#include "TestWaitClock.h"
#include "TurkishLocale.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Trace = std::vector<std::string>;
using State = DTmBoardTDC::DTmBoardState;

bool Contains(const Trace& trace, const std::string& line)
{
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

size_t CountOf(const Trace& trace, const std::string& line)
{
    return static_cast<size_t>(std::count(trace.begin(), trace.end(), line));
}

TEST(DTmBoardTDC, StateRuleTable)
{
    using B = DTmBoardTDC;
    const char* const expected[B::NbrOperations] = {"ARoooRR", "ARRoRR-", "ASSSoRo", "ASSSSoo", "ASSSoRR",
                                                    "ASSSSoo", "AooooRo", "ARoooRR", "ARooRRR", "DDooooo",
                                                    "Aoooooo", "SSSSSoS", "oooooRo"};
    for (int32_t op = 0; op < B::NbrOperations; ++op) {
        for (int32_t state = 0; state < B::NbrStates; ++state) {
            const int32_t rule = B::StateRule(static_cast<B::Operation>(op), static_cast<State>(state));
            char letter = 'o';
            if (rule == 1) {
                letter = '-';
            } else if (rule == MORVANE_ERROR_NO_ACCESS) {
                letter = 'A';
            } else if (rule == MORVANE_ERROR_INSTRUMENT_RUNNING) {
                letter = 'R';
            } else if (rule == MORVANE_ERROR_INSTRUMENT_STOPPED) {
                letter = 'S';
            } else if (rule == MORVANE_ERROR_IO_DEVICE_OFF) {
                letter = 'D';
            }
            EXPECT_EQ(letter, expected[op][state]) << "operation " << op << " state " << state;
        }
    }
}

using Call = std::function<DDrStatus(DTmBoardTDC&)>;

struct OperationCall
{
    DTmBoardTDC::Operation operation;
    const char* name;
    Call call;
};

bool IsStateAnswer(int32_t code)
{
    return code == MORVANE_ERROR_NO_ACCESS || code == MORVANE_ERROR_INSTRUMENT_RUNNING ||
           code == MORVANE_ERROR_INSTRUMENT_STOPPED || code == MORVANE_ERROR_IO_DEVICE_OFF;
}

// Every operation in every state a JR576 reaches: a refused one answers its
// rule's status and leaves the state as it was.
TEST(DTmBoardTDC, EveryOperationInEveryState)
{
    using B = DTmBoardTDC;
    const OperationCall calls[] = {
        {B::OpPrepare, "Prepare", [](B& b) { return b.Prepare(DTmParametersTDC::MakeDefault()); }},
        {B::OpStart, "Start", [](B& b) { return b.Start(); }},
        {B::OpRearm, "Rearm", [](B& b) { return b.Rearm(); }},
        {B::OpUnarm, "Unarm", [](B& b) { return b.Unarm(); }},
        {B::OpStop, "Stop", [](B& b) { return b.Stop(); }},
        {B::OpForceTrigger, "AcqForceTrigger", [](B& b) { return b.AcqForceTrigger(); }},
        {B::OpRead, "ReadHits",
         [](B& b) {
             DTmHit hits[4];
             uint32_t count = 4;
             return b.ReadHits(hits, &count);
         }},
        {B::OpSetCaliber, "SetCaliber", [](B& b) { return b.SetCaliber(DTmCaliberTDC()); }},
        {B::OpSelfCheck, "SelfCheck", [](B& b) { return b.SelfCheck(); }},
        {B::OpSetLED, "SetLEDColor", [](B& b) { return b.SetLEDColor(1); }},
        {B::OpQuery, "GetAcqMode",
         [](B& b) {
             uint32_t mode = 0;
             return b.GetAcqMode(&mode);
         }},
        {B::OpQuery, "GetAcqState",
         [](B& b) {
             MvAcqStatus state = MvAcqIdle;
             return b.GetAcqState(&state, nullptr);
         }},
        {B::OpQuery, "ReadTemperature",
         [](B& b) {
             double celsius = 0;
             return b.ReadTemperature(0, &celsius);
         }},
        {B::OpWait, "WaitForEndOfAcq", [](B& b) { return b.WaitForEndOfAcq(nullptr, nullptr, 10); }},
        {B::OpConfigLogic, "ConfigLogicDevice",
         [](B& b) { return b.ConfigLogicDevice("Block1DevAll", "", 2); }},
    };
    for (const State state : {B::StateOff, B::StateInitialised, B::StatePrepared, B::StateStarted,
                              B::StateArmed, B::StateBankReady}) {
        for (const OperationCall& call : calls) {
            SCOPED_TRACE(std::string(call.name) + " in state " + std::to_string(state));
            DTmBoardRig rig("JR576");
            rig.module->Script(0xC00, {1u << 18});
            ASSERT_LE(rig.DriveTo(state).GetSeverity(), 1);
            ASSERT_EQ(rig.board->GetState(), state);
            const int32_t rule = B::StateRule(call.operation, state);
            const int32_t code = call.call(*rig.board).GetCode();
            if (rule != 0 && rule != 1) {
                EXPECT_EQ(code, rule);
                EXPECT_EQ(rig.board->GetState(), state);
            } else {
                EXPECT_FALSE(IsStateAnswer(code)) << std::hex << code;
            }
        }
    }
}

TEST(DTmBoardTDC, ModelChecksComeBeforeTheState)
{
    DTmBoardRig jr596("JR596");
    EXPECT_EQ(jr596.board->AcqForceTrigger().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(jr596.board->AcqLock().GetCode(), MORVANE_ERROR_NO_ACCESS);
    DTmBoardRig jr576("JR576");
    EXPECT_EQ(jr576.board->AcqLock().GetCode(), MORVANE_ERROR_NO_ACCESS);
    jr576.DriveTo(DTmBoardTDC::StateInitialised);
    EXPECT_EQ(jr576.board->AcqLock().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(jr576.board->AcqUnlock().GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(jr576.board->AcqForceTrigger().GetCode(), MORVANE_ERROR_INSTRUMENT_STOPPED);
}

TEST(DTmBoardTDC, AcquisitionSequenceOfJR596)
{
    DTmBoardRig rig("JR596");
    ASSERT_EQ(rig.created.GetCode(), 0);
    rig.module->Script(0xC00, {1u << 18});
    EXPECT_EQ(rig.Initialise().GetCode(), 0);
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateInitialised);
    const Trace init = rig.module->Take();
    EXPECT_EQ(init.front(), "R 0C00");
    EXPECT_TRUE(Contains(init, "W 200C 00000001"));
    EXPECT_TRUE(Contains(init, "W 0B2C 1F808000"));
    EXPECT_TRUE(Contains(init, "W 0468 000087FF"));
    EXPECT_EQ(rig.board->GetCaliber(), DTmCaliberTDC(2047, 2047));
    EXPECT_EQ(rig.board->GetCaliberSine().records[0].amplitude, 120.0);

    DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
    parameters.timeoutTicks = 5;
    parameters.timeoutMode = 1;
    EXPECT_EQ(rig.board->Prepare(parameters).GetCode(), 0);
    const Trace prepared = rig.module->Take();
    EXPECT_EQ(prepared.front(), "W 0468 000087FF");
    EXPECT_TRUE(Contains(prepared, "W 211C 80000005"));
    EXPECT_EQ(rig.board->Start().GetCode(), 0);
    EXPECT_EQ(rig.module->Take(), (Trace{"W 2110 00000001", "W 0310 02000000"}));
    EXPECT_EQ(rig.board->Rearm().GetCode(), 0);
    EXPECT_EQ(rig.module->Take(), (Trace{"W 2114 00000001", "W 2114 00000000"}));
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateArmed);
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
    EXPECT_EQ(rig.board->TestForEndOfAcq(&state).GetCode(), 0);
    EXPECT_EQ(state, DTmBoardTDC::StateStarted);
    EXPECT_EQ(rig.board->Rearm().GetCode(), 0);
    rig.module->Take();
    EXPECT_EQ(rig.board->Unarm().GetCode(), 0);
    EXPECT_EQ(rig.module->Take(), (Trace{"W 2114 00000002", "W 2114 00000000"}));
    EXPECT_EQ(rig.board->Stop().GetCode(), 0);
    EXPECT_EQ(rig.module->Take(), (Trace{"W 2110 00000000"}));
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StatePrepared);
    EXPECT_EQ(rig.board->AcqLock().GetCode(), 0);
    EXPECT_TRUE(rig.board->AcqIsLocked());
    EXPECT_EQ(rig.board->AcqUnlock().GetCode(), 0);
    EXPECT_FALSE(rig.board->AcqIsLocked());
    EXPECT_EQ(rig.module->Take(), (Trace{"W 2170 00000001", "W 2170 00000003", "W 2170 00000000"}));
    uint32_t version = 0;
    EXPECT_EQ(rig.board->GetVersion(5, &version).GetCode(), 0);
    EXPECT_EQ(rig.board->GetVersion(3, &version).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

// A setup whose load the module refused may have left it on either clock
// reference: the setup made again waits for the clock as the first one
// does, and only the one after a setup that reached the module waits less.
TEST(DTmBoardTDC, ASetupAfterOneTheModuleRefusedWaitsForTheClock)
{
    constexpr int64_t ClockSettlingNanoseconds = 20000 * 1000;
    constexpr int64_t SetupSettlingNanoseconds = 1000 * 1000;
    for (const int32_t reference : {0, 1}) {
        SCOPED_TRACE(reference);
        TestWaitClock clock;
        DTmBoardRig rig("JR596");
        ASSERT_EQ(rig.DriveTo(DTmBoardTDC::StateInitialised).GetCode(), 0);
        rig.module->SetNoSleep(false);
        DTmParametersTDC parameters = DTmParametersTDC::MakeDefault();
        parameters.clockReference = reference;
        // The caliber's load passes; the setup's is refused.
        rig.module->registerFailure = MORVANE_ERROR_IO_DEVICE_OFF;
        rig.module->registerRequestsBeforeFailure = 1;
        EXPECT_EQ(rig.board->Prepare(parameters).GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
        EXPECT_EQ(rig.module->registerFailure, 0) << "the setup's load was never refused";
        for (const int64_t settling : {ClockSettlingNanoseconds, SetupSettlingNanoseconds}) {
            const int64_t before = TestWaitClock::Slept();
            EXPECT_EQ(rig.board->Prepare(parameters).GetCode(), 0);
            EXPECT_EQ(TestWaitClock::Slept() - before, settling);
        }
    }
}

// A setup that runs out of memory, wherever, may have staged its clock
// reference without its load reaching the module: the same setup made
// again waits for the clock as the first one does.
TEST(DTmBoardTDC, ASetupAfterOneThatRanOutOfMemoryWaitsForTheClock)
{
    constexpr int64_t ClockSettlingNanoseconds = 20000 * 1000;
    TestWaitClock clock;
    DTmBoardRig rig("JR596");
    ASSERT_EQ(rig.DriveTo(DTmBoardTDC::StateInitialised).GetCode(), 0);
    rig.module->SetNoSleep(false);
    DTmParametersTDC before = DTmParametersTDC::MakeDefault();
    before.clockReference = 0;
    DTmParametersTDC after = before;
    after.clockReference = 1;
    ASSERT_EQ(rig.board->Prepare(before).GetCode(), 0);
    const long failures = failing_allocations::EachAllocationFailing(
        [&] { rig.board->Prepare(after); },
        [&](long number) {
            const int64_t slept = TestWaitClock::Slept();
            EXPECT_EQ(rig.board->Prepare(after).GetCode(), 0) << "allocation " << number;
            EXPECT_EQ(TestWaitClock::Slept() - slept, ClockSettlingNanoseconds) << "allocation " << number;
            ASSERT_EQ(rig.board->Prepare(before).GetCode(), 0) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
}

struct InitCase
{
    const char* name;
    std::vector<uint32_t> logicWord;
    std::vector<uint32_t> status;
    bool reload;
    int32_t code;
    bool loaded;
    State state;
};

TEST(DTmBoardTDC, InitChildPaths)
{
    const InitCase table[] = {
        {"read fails", {0xFFFFFFFF}, {0}, false, MORVANE_ERROR_IO_READ, false, DTmBoardTDC::StateOff},
        {"no logic", {0}, {0}, false, 0, true, DTmBoardTDC::StateInitialised},
        {"logic kept", {1u << 18}, {0}, false, 0, false, DTmBoardTDC::StateInitialised},
        {"logic reloaded", {1u << 18}, {0}, true, 0, true, DTmBoardTDC::StateInitialised},
        {"locked",
         {1u << 18},
         {0x40},
         true,
         MORVANE_WARN_RESET_IGNORED,
         false,
         DTmBoardTDC::StateInitialised},
        {"status unread",
         {1u << 18},
         {0xFFFFFFFF},
         false,
         MORVANE_ERROR_IO_READ,
         false,
         DTmBoardTDC::StateInitialised},
    };
    for (const InitCase& row : table) {
        SCOPED_TRACE(row.name);
        DTmBoardRig rig("JR596");
        rig.module->Script(0xC00, row.logicWord);
        rig.module->Script(0x2118, row.status);
        EXPECT_EQ(rig.Initialise(row.reload).GetCode(), row.code);
        EXPECT_EQ(rig.board->FpgaWasLoaded(), row.loaded);
        EXPECT_EQ(rig.board->GetState(), row.state);
        const Trace trace = rig.module->Take();
        if (row.state == DTmBoardTDC::StateInitialised) {
            // The reset and the default caliber reach the module whatever
            // happened to the logic.
            EXPECT_TRUE(Contains(trace, "W 2140 00000001"));
            EXPECT_TRUE(Contains(trace, "W 0408 800007FF" /* placeholder never written */) == false);
            EXPECT_TRUE(Contains(trace, "W 0468 000087FF"));
            EXPECT_TRUE(Contains(trace, "W 0468 87FF0000"));
        }
    }
}

// The versions are those the initialisation read: one that stopped before
// reading them (here at the logic word the module never answered) leaves
// none to answer, not the 0 the registers start from.
TEST(DTmBoardTDC, VersionsAnInitialisationNeverReadAreTheReadsError)
{
    DTmBoardRig rig("JR596");
    rig.module->Script(0xC00, {0xFFFFFFFF, 1u << 18});
    ASSERT_EQ(rig.Initialise().GetCode(), MORVANE_ERROR_IO_READ);
    for (const int32_t item : {4, 5}) {
        SCOPED_TRACE(item);
        uint32_t version = 0x5A5A5A5A;
        EXPECT_EQ(rig.board->GetVersion(item, &version).GetCode(), MORVANE_ERROR_IO_READ);
        EXPECT_EQ(version, 0x5A5A5A5Au);
    }
    rig.module->Script(0x030C, {0x00120000});
    rig.module->Script(0x2180, {0x00000034});
    ASSERT_EQ(rig.Initialise().GetCode(), 0);
    uint32_t version = 0;
    EXPECT_EQ(rig.board->GetVersion(4, &version).GetCode(), 0);
    EXPECT_EQ(version, 0x12u);
    EXPECT_EQ(rig.board->GetVersion(5, &version).GetCode(), 0);
    EXPECT_EQ(version, 0x34u);
}

// The initialisation request sets up the module's interrupts, which the
// waits for an acquisition's end rely on: one the module refused fails the
// initialisation, though the caliber loaded after it went through.
TEST(DTmBoardTDC, AnInitialisationRequestTheModuleRefusedFailsTheInit)
{
    DTmBoardRig rig("JR596");
    rig.module->initialisationFailure = MORVANE_ERROR_IO_DEVICE_OFF;
    EXPECT_EQ(rig.Initialise().GetCode(), MORVANE_ERROR_IO_DEVICE_OFF);
    EXPECT_TRUE(Contains(rig.module->Take(), "W 0468 000087FF"));
    EXPECT_EQ(rig.Initialise().GetCode(), VI_SUCCESS);
}

TEST(DTmBoardTDC, ADescriptorOfAnotherClassGetsNoParts)
{
    const auto previous = DDrDescManager::RegisterKind(DTmFamily::DescKindTDC, &TestDesc::Make);
    {
        TestTdcModuleEntry entry;
        DDrDescManager::RegisterKind(DTmFamily::DescKindTDC, &TestDesc::Make);
        TestIniFile ini;
        DDrGeoMap geoMap(ini);
        UTlAttrList list{1};
        UTlLogFile log{"m_calLog", "calLog", 0, 0};
        DDrCalProgress progress;
        auto module = TestTdcModule::Make(DDrIOInterface::Get()->GetLogFile(),
                                          DDrModelList::GetModelFromName("JR596"), DDrSimOptions(), ini);
        module->Open();
        DTmBoardTDC board(*module, ini, geoMap);
        EXPECT_EQ(board.GetDTmDesc(), nullptr);
        EXPECT_EQ(board.Create(list, log, progress, DDrBoard::RoleSingleMaster, 0, {0}, 1, -1).GetCode(),
                  MORVANE_ERROR_UNSUPPORTED_DEVICE);
        EXPECT_EQ(board.Init_Child(false).GetCode(), MORVANE_ERROR_UNSUPPORTED_DEVICE);
        EXPECT_EQ(board.Prepare(DTmParametersTDC::MakeDefault()).GetCode(), MORVANE_ERROR_NO_ACCESS);
        EXPECT_EQ(board.AcqLock().GetCode(), MORVANE_ERROR_NO_ACCESS);
        EXPECT_EQ(board.GetInfo("LOGDEVNBR1", nullptr).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(board.ConfigLogicDevice("Block1DevAll", nullptr, 1).GetCode(), MORVANE_ERROR_NO_ACCESS);
        board.Clean();
    }
    DDrDescManager::RegisterKind(DTmFamily::DescKindTDC, previous);
    DDrIOInterface::Delete(false);
}

struct WaitCase
{
    const char* model;
    uint32_t waitWord;
    uint32_t status;
    int32_t code;
    State state;
};

TEST(DTmBoardTDC, WaitForTheEndOfAnAcquisition)
{
    const WaitCase table[] = {
        {"JR596", 0, 0, 0, DTmBoardTDC::StateStarted},
        {"JR596", 0, 0x8, MORVANE_WARN_HARDWARE_TIMEOUT, DTmBoardTDC::StateStarted},
        {"JR596", 1u << 15, 0, MORVANE_ERROR_ACQ_TIMEOUT, DTmBoardTDC::StateArmed},
        {"JR596", 0xFFFFFFFF, 0, MORVANE_ERROR_IO_READ, DTmBoardTDC::StateArmed},
        {"JR576", 0, 0, 0, DTmBoardTDC::StateBankReady},
        {"JR576", 0, 0x9, MORVANE_WARN_HARDWARE_TIMEOUT, DTmBoardTDC::StateBankReady},
    };
    for (const WaitCase& row : table) {
        SCOPED_TRACE(std::string(row.model) + " " + std::to_string(row.waitWord));
        DTmBoardRig rig(row.model);
        rig.module->Script(0xC00, {1u << 18});
        rig.DriveTo(DTmBoardTDC::StateArmed);
        rig.module->waitWord = row.waitWord;
        rig.module->Script(0x2118, {row.status});
        DDrInstrMutex mutex;
        mutex.LockAPI();
        bool freeDuringWait = false;
        rig.module->duringWait = [&mutex, &freeDuringWait] {
            std::thread other([&mutex, &freeDuringWait] {
                freeDuringWait = mutex.TryLockAPI();
                if (freeDuringWait) {
                    mutex.ReleaseAPI();
                }
            });
            other.join();
        };
        DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
        EXPECT_EQ(rig.board->WaitForEndOfAcq(&mutex, &state, 250).GetCode(), row.code);
        EXPECT_TRUE(freeDuringWait);
        EXPECT_EQ(rig.module->lastTimeout, 250u);
        EXPECT_EQ(state, row.state);
        EXPECT_EQ(rig.board->GetState(), row.state);
        // The lock is back with the caller.
        std::thread other([&mutex] { EXPECT_FALSE(mutex.TryLockAPI()); });
        other.join();
        mutex.UnlockAPI();
    }
    DTmBoardRig stopped("JR596");
    stopped.DriveTo(DTmBoardTDC::StateStarted);
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
    EXPECT_EQ(stopped.board->WaitForEndOfAcq(nullptr, &state, 10).GetCode(),
              MORVANE_ERROR_INSTRUMENT_STOPPED);
    EXPECT_EQ(state, DTmBoardTDC::StateStarted);
}

TEST(DTmBoardTDC, BankSwitchOfJR576)
{
    DTmBoardRig rig("JR576");
    rig.module->Script(0xC00, {1u << 18});
    rig.DriveTo(DTmBoardTDC::StateBankReady);
    EXPECT_EQ(rig.board->Start().GetCode(), 0);
    EXPECT_TRUE(rig.module->Take().empty());
    EXPECT_EQ(rig.board->Rearm().GetCode(), 0);
    EXPECT_EQ(rig.module->Take(), (Trace{"W 21A0 0000C000"}));
    // A running acquisition with a full bank ready moves to state 6.
    rig.module->Script(0x2118, {1});
    rig.module->Script(0x21AC, {0});
    DTmBoardTDC::DTmBoardState state = DTmBoardTDC::StateOff;
    EXPECT_EQ(rig.board->TestForEndOfAcq(&state).GetCode(), 0);
    EXPECT_EQ(state, DTmBoardTDC::StateBankReady);
    rig.module->Script(0x2118, {0x101});
    uint32_t mode = 0;
    EXPECT_EQ(rig.board->GetAcqMode(&mode).GetCode(), 0);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(rig.board->AcqForceTrigger().GetCode(), 0);
    EXPECT_EQ(rig.module->Take().back(), "W 2194 00000000");
}

TEST(DTmBoardTDC, TypedReadsCountGroupsOfThirteen)
{
    DTmBoardRig rig("JR596");
    rig.module->Script(0xC00, {1u << 18});
    rig.DriveTo(DTmBoardTDC::StatePrepared);
    rig.module->Script(0x2164, {2000});
    std::vector<DTmSample> samples(20000);
    uint32_t count = 20000;
    EXPECT_EQ(rig.board->ReadSamples(samples.data(), &count).GetCode(), 0);
    EXPECT_EQ(count, 1024u * 13);
    EXPECT_TRUE(Contains(rig.module->Take(), "read 2000 13312"));

    std::vector<DTmSine> sines(12);
    count = 12;
    rig.board->ReadSines(sines.data(), &count);
    EXPECT_EQ(count, 0u);
    for (const std::string& line : rig.module->Take()) {
        EXPECT_NE(line.substr(0, 4), "read");
    }

    std::vector<DTmRamp> ramps(26);
    for (uint32_t k = 0; k < 52; ++k) {
        rig.module->data.push_back(0x01000000u * (k % 7) + k);
    }
    count = 26;
    EXPECT_EQ(rig.board->ReadRamps(ramps.data(), &count).GetCode(), 0);
    EXPECT_EQ(count, 26u);
    EXPECT_EQ(ramps[3].coarse, rig.module->data[6]);
    EXPECT_EQ(ramps[3].sampleA, 7u);
    EXPECT_EQ(ramps[3].GetChannel(), 0u);
    EXPECT_EQ(ramps[25].coarse, rig.module->data[50]);
    // The control word's read bit opens and closes the memory around it.
    const Trace trace = rig.module->Take();
    EXPECT_TRUE(Contains(trace, "W 2110 00000002"));
    EXPECT_EQ(trace.back(), "W 2110 00000000");

    rig.module->Script(0x2164, {0});
    count = 13;
    EXPECT_EQ(rig.board->ReadRamps(ramps.data(), &count).GetCode(), MORVANE_ERROR_NO_DATA);
    EXPECT_EQ(count, 0u);
}

TEST(DTmBoardTDC, HitsOfJR576ComeByBytes)
{
    DTmBoardRig rig("JR576");
    rig.module->Script(0xC00, {1u << 18});
    rig.DriveTo(DTmBoardTDC::StateStarted);
    rig.module->Script(0x21AC, {40});
    for (uint32_t k = 0; k < 10; ++k) {
        rig.module->data.push_back(DTmHit::Make(1000 + k, k % 6).word);
    }
    std::vector<DTmHit> hits(6);
    uint32_t count = 6;
    uint32_t flags = 7;
    EXPECT_EQ(rig.board->ReadHits(hits.data(), &count, &flags).GetCode(), 0);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(hits[5].GetTime(), 1005u);
    EXPECT_EQ(hits[5].GetInput(), 5u);
    EXPECT_TRUE(Contains(rig.module->Take(), "read 2000 6"));
}

// A program that set a Turkish locale still finds the keys written with a
// lower-case 'i'.
TEST(DTmBoardTDC, InformationKeysInAnyCaseInATurkishLocale)
{
    DTmBoardRig jr598("JR598");
    jr598.module->Script(0xC00, {1u << 18});
    jr598.DriveTo(DTmBoardTDC::StateInitialised);
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    char text[256] = {};
    EXPECT_EQ(jr598.board->GetInfo("sinefitoffsets", text).GetCode(), 0);
    EXPECT_STREQ(text, "128 128 128 128 128 128 128 128 128 128 128 128 128");
}

TEST(DTmBoardTDC, InformationAndSelfCheck)
{
    DTmBoardRig jr598("JR598");
    jr598.module->Script(0xC00, {1u << 18});
    jr598.DriveTo(DTmBoardTDC::StateInitialised);
    char text[256] = {};
    EXPECT_EQ(jr598.board->GetInfo("sinefitoffsets", text).GetCode(), 0);
    EXPECT_STREQ(text, "128 128 128 128 128 128 128 128 128 128 128 128 128");
    EXPECT_EQ(jr598.board->GetInfo("SINEFITFREQUENCIES", text).GetCode(), 0);
    EXPECT_EQ(std::string(text).substr(0, 9), "1.41e+08 ");
    int32_t devices = 0;
    EXPECT_EQ(jr598.board->GetInfo("LogDevNbr1", &devices).GetCode(), 0);
    EXPECT_EQ(devices, 1);
    EXPECT_EQ(jr598.board->GetInfo("VERSION", text).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);
    EXPECT_EQ(jr598.board->SelfCheck().GetCode(), 0);

    DTmBoardRig jr596("JR596");
    jr596.DriveTo(DTmBoardTDC::StateInitialised);
    EXPECT_EQ(jr596.board->GetInfo("sinefitoffsets", text).GetCode(), MORVANE_ERROR_PARAM_STRING_INVALID);

    // 500 polls of a memory test that never ends, without a real sleep.
    DTmBoardRig jr576("JR576");
    jr576.DriveTo(DTmBoardTDC::StateInitialised);
    EXPECT_EQ(jr576.board->SelfCheck().GetCode(), MORVANE_ERROR_SELFCHECK_MEMORY);
    EXPECT_EQ(CountOf(jr576.module->Take(), "R 21A8"), 500u);
}

TEST(DTmBoardTDC, LogicConfigurationMovesTheState)
{
    DTmBoardRig rig("JR596");
    rig.module->Script(0xC00, {1u << 18});
    rig.DriveTo(DTmBoardTDC::StateArmed);
    EXPECT_EQ(rig.board->ConfigLogicDevice("Block1DevAll", nullptr, 1).GetCode(),
              MORVANE_ERROR_INSTRUMENT_RUNNING);
    rig.board->Unarm();
    EXPECT_EQ(rig.board->AcqLock().GetCode(), 0);
    EXPECT_EQ(rig.board->ConfigLogicDevice("Block1DevAll", nullptr, 1).GetCode(),
              MORVANE_ERROR_INSTRUMENT_ACQ_LOCKED);
    EXPECT_EQ(rig.board->ConfigLogicDevice("Block1DevAll", "path", 2).GetCode(), 0);
    rig.board->AcqUnlock();
    EXPECT_EQ(rig.board->ConfigLogicDevice("Block1DevAll", nullptr, 1).GetCode(), 0);
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateOff);
    EXPECT_FALSE(rig.board->FpgaWasLoaded());
    // No default bit file is found: an empty path, which is not found.
    EXPECT_EQ(rig.board->ConfigLogicDevice("Block1DevAll", nullptr, 0).GetCode(),
              MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateOff);
    TestTempFolder folder;
    std::vector<uint8_t> stream(1000, 0x5A);
    std::fill_n(stream.begin(), 4, 0xFF);
    const std::string file = folder.Write("user.bit", stream);
    EXPECT_EQ(rig.board->ConfigLogicDevice("Block1DevAll", file.c_str(), 0).GetCode(), 0);
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateInitialised);
    EXPECT_TRUE(rig.board->FpgaWasLoaded());
    EXPECT_EQ(rig.board->SetLEDColor(2).GetCode(), 0);
    // The control word keeps the run bit of the acquisition before.
    EXPECT_EQ(rig.module->Take().back(), "W 2110 80000001");
    EXPECT_EQ(rig.board->PowerDevice(false).GetSeverity() <= 1, true);
    EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateOff);
}

// A clear the support control refuses by its name touches no logic device,
// and a clear of the EEPROM does nothing: the logic stays loaded, and the
// acquisitions go on, where the board took it for cleared and answered
// every later one that it had no access.
TEST(DTmBoardTDC, AClearThatTouchesNoLogicKeepsItLoaded)
{
    struct Case
    {
        const char* device;
        int32_t code;
    };
    const Case table[] = {{"Nope", MORVANE_ERROR_PARAM_STRING_INVALID},
                          {"Block5DevAll", MORVANE_ERROR_PARAM_STRING_INVALID},
                          {"Block1Dev9", MORVANE_ERROR_PARAM_STRING_INVALID},
                          {"Block1", MORVANE_ERROR_PARAM_STRING_INVALID},
                          {"Block0DevAll", MORVANE_ERROR_PARAM_STRING_INVALID},
                          {"EEPROM1Dev1", 0}};
    for (const Case& entry : table) {
        SCOPED_TRACE(entry.device);
        DTmBoardRig rig("JR596");
        rig.DriveTo(DTmBoardTDC::StateInitialised);
        EXPECT_EQ(rig.board->ConfigLogicDevice(entry.device, nullptr, 1).GetCode(), entry.code);
        EXPECT_EQ(rig.board->GetState(), DTmBoardTDC::StateInitialised);
        EXPECT_TRUE(rig.board->FpgaWasLoaded());
        EXPECT_EQ(rig.board->Prepare(DTmParametersTDC::MakeDefault()).GetSeverity() <= 1, true);
    }
}

} // namespace
