#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrInstr.h"
#include "DDrLookUpGate.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "LockedInstrumentPtrT.h"
#include "MvStatusCodes.h"
#include "TestFamilies.h"
#include "LookPause.h"
#include "ProcessorPlacement.h"
#include "TestInstr.h"
#include "TestWaitClock.h"
#include "TRcInstr.h"

namespace {

// Looks until the condition holds; every wait here ends on another thread's
// progress, never on time.
template <typename Condition> void WaitUntil(Condition condition)
{
    while (!condition()) {
        LookPause::Take();
    }
}

// A call of another thread waiting inside an instrument for the end of an
// acquisition, from the helper's making until its end.
class WaitInside
{
public:
    WaitInside(TestInstr& instrument, int32_t handle) : m_instrument(instrument)
    {
        m_instrument.m_onWait = [this] {
            m_waiting = true;
            WaitUntil([this] { return m_finish.load(); });
        };
        m_call = std::thread([handle] {
            const LockedInstrumentPtrT<DDrInstrD1> locked(handle);
            locked->MvDrvD1_waitForEndOfAcquisition(1000);
        });
        WaitUntil([this] { return m_waiting.load(); });
    }
    ~WaitInside() { End(); }
    WaitInside(const WaitInside&) = delete;
    WaitInside& operator=(const WaitInside&) = delete;

    void End()
    {
        if (m_call.joinable()) {
            m_finish = true;
            m_call.join();
            m_instrument.m_onWait = nullptr;
        }
    }

private:
    TestInstr& m_instrument;
    std::atomic<bool> m_waiting{false};
    std::atomic<bool> m_finish{false};
    std::thread m_call;
};

class ManagerLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestFamilies::AddModule("KX823", 1, 1, 1);
        TestFamilies::AddModule("KX823", 2, 1, 2);
        uint32_t handle = 0;
        ASSERT_EQ(0, DDrMgr()
                         ->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &handle)
                         .GetCode());
        m_first = static_cast<int32_t>(handle);
        ASSERT_EQ(0, DDrMgr()
                         ->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR1", 0, "cal=0", &handle)
                         .GetCode());
        m_second = static_cast<int32_t>(handle);
    }

    // The first instrument's calibration, once it runs, waits until told to
    // proceed.
    struct HeldCalibration
    {
        std::atomic<bool> calibrating{false};
        std::atomic<bool> proceed{false};
    };
    TestInstr* HoldTheFirstsCalibration(HeldCalibration& held) const
    {
        TestInstr* const instrument = TestFamilies::Instr(m_first);
        instrument->m_onCalibrate = [&held] {
            held.calibrating = true;
            WaitUntil([&held] { return held.proceed.load(); });
        };
        return instrument;
    }

    // The first module opened again without a calibration: it opens, or is
    // found in use.
    static void OpenTheFirstAgain()
    {
        uint32_t opened = 0;
        const int32_t code =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &opened).GetCode();
        EXPECT_TRUE(code == 0 || code == MORVANE_ERROR_INSTRUMENT_IN_USE) << std::hex << code;
    }

    TestFamilies m_families;
    int32_t m_first = 0;
    int32_t m_second = 0;
};

TEST_F(ManagerLock, HolderReleasesOnScopeExitAndChecksTheFamily)
{
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    {
        const LockedInstrumentPtrT<DDrInstrD1> locked(m_first);
        ASSERT_TRUE(locked);
        EXPECT_EQ(1, instrument->GetMutex().GetUsers());
    }
    EXPECT_EQ(0, instrument->GetMutex().GetUsers());
    {
        const LockedInstrumentPtrT<DDrInstr> none(0x5555);
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(nullptr, DDrMgr()->GetDDrPAtPos(2));
    DDrInstr* const atPos = DDrMgr()->GetDDrPAtPos(0);
    EXPECT_EQ(instrument, atPos);
    DDrMgr()->ReleaseDDrP(atPos);
    DDrMgr()->ReleaseDDrP(nullptr);
    EXPECT_EQ(0, instrument->GetMutex().GetUsers());
}

// The holder remembers per thread whether the last class it saw is of its
// family; the answer must stay the cast's, whichever family is asked in turn
// and on whichever thread.
TEST_F(ManagerLock, FamilyCheckAnswersAsTheCastOnEveryThread)
{
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    const auto check = [&] {
        for (int32_t round = 0; round < 3; ++round) {
            const LockedInstrumentPtrT<DDrInstrD1> digitizer(m_first);
            EXPECT_EQ(static_cast<DDrInstrD1*>(instrument), digitizer.Get());
            const LockedInstrumentPtrT<TRcInstr> other(m_first);
            EXPECT_FALSE(other);
            EXPECT_EQ(instrument, other.GetInstr());
            const LockedInstrumentPtrT<TestInstr> own(m_second);
            EXPECT_EQ(TestFamilies::Instr(m_second), own.Get());
        }
    };
    check();
    std::thread other(check);
    other.join();
    EXPECT_EQ(0, instrument->GetMutex().GetUsers());
}

TEST_F(ManagerLock, WaitingLookUpBlocksOtherLookUps)
{
    DDrInstr* const held = DDrMgr()->GetDDrP(m_first);
    ASSERT_NE(nullptr, held);
    std::atomic<bool> released{false};
    std::thread sameInstrument([&] { DDrMgr()->ReleaseDDrP(DDrMgr()->GetDDrP(m_first)); });
    WaitUntil([&] { return held->GetMutex().GetUsers() == 2; });
    std::atomic<bool> otherSawRelease{false};
    std::thread otherInstrument([&] {
        DDrInstr* const other = DDrMgr()->GetDDrP(m_second);
        otherSawRelease = released.load();
        DDrMgr()->ReleaseDDrP(other);
    });
    WaitUntil([] { return DDrManager::GetInitWaiters() == 1; });
    released = true;
    DDrMgr()->ReleaseDDrP(held);
    sameInstrument.join();
    otherInstrument.join();
    EXPECT_TRUE(otherSawRelease);
}

// An open searches, makes boards and copies the simulation options into each
// simulated module it makes, all under the init mutex: another thread that
// changes the options or reads the search's results waits for that mutex
// rather than work on them under the open.
TEST_F(ManagerLock, ManagerStateIsUsedOnlyUnderTheInitMutex)
{
    struct Case
    {
        const char* name;
        int32_t (*operation)();
    };
    const Case cases[] = {
        {"simulation options", [] { return DDrMgr()->SetSimulationOptionString("ZKBUSSIM").GetCode(); }},
        {"start-up information",
         [] {
             char text[256] = {};
             return DDrMgr()->GetInfo("#STARTUPINFO", text);
         }},
    };
    for (const Case& entry : cases) {
        ASSERT_EQ(0, DDrManager::Lock()) << entry.name;
        std::atomic<bool> done{false};
        int32_t status = -1;
        std::thread other([&] {
            status = entry.operation();
            done = true;
        });
        WaitUntil([&] { return done.load() || DDrManager::GetInitWaiters() == 1; });
        EXPECT_FALSE(done.load()) << entry.name;
        DDrManager::Unlock();
        other.join();
        EXPECT_EQ(0, status) << entry.name;
    }
    EXPECT_TRUE(DDrMgr()->GetSimOptions().IsZkbusSim());
    EXPECT_EQ(0, DDrMgr()->SetSimulationOptionString("").GetCode());
}

TEST_F(ManagerLock, WaitForTheEndOfAnAcquisitionLetsOthersIn)
{
    WaitInside acquisition(*TestFamilies::Instr(m_first), m_first);
    {
        const LockedInstrumentPtrT<DDrInstrD1> locked(m_first);
        ASSERT_TRUE(locked);
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE, locked->MvDrvD1_acquireEx(0, 0, 0, 0).GetCode());
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE, DDrMgr()->Close(m_first).GetCode());
    }
    acquisition.End();
    const LockedInstrumentPtrT<DDrInstrD1> locked(m_first);
    EXPECT_EQ(0, locked->MvDrvD1_acquireEx(0, 0, 0, 0).GetCode());
}

// An instrument opened without its lock ("MUTEX=0") is opened again with it
// while another thread's call runs in it: that call took no hold, and its
// end must give none back. Giving back the hold the open took (and gave back
// since) left the lock counting one user short: the next caller inside it
// counted as none, so a close from another thread freed the instrument
// under it, and a wait for an interrupt kept the lock from the others.
TEST_F(ManagerLock, CallWithoutTheLockEndingAfterAnOpenSwitchedItOnGivesNothingBack)
{
    const TestWaitClock clock;
    uint32_t opened = 0;
    ASSERT_EQ(0, DDrMgr()
                     ->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0,MUTEX=0", &opened)
                     .GetCode());
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    WaitInside call(*instrument, m_first);
    ASSERT_EQ(
        0, DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=0", &opened).GetCode());
    call.End();
    EXPECT_EQ(0, instrument->GetMutex().GetUsers());
    {
        const LockedInstrumentPtrT<DDrInstrD1> locked(m_first);
        ASSERT_TRUE(locked);
        ASSERT_EQ(1, instrument->GetMutex().GetUsers());
        int32_t closed = 0;
        std::thread closer([&] { closed = DDrMgr()->Close(m_first).GetCode(); });
        closer.join();
        EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE, closed) << std::hex << closed;
        EXPECT_EQ(instrument, TestFamilies::Instr(m_first));
    }
    EXPECT_EQ(0, instrument->GetMutex().GetUsers());
    EXPECT_EQ(0, DDrMgr()->Close(m_first).GetCode());
}

TEST_F(ManagerLock, LookUpAgainUnderAnApiLockNeverWaitsForTheInitMutex)
{
    DDrInstr* const held = DDrMgr()->GetDDrP(m_first);
    ASSERT_NE(nullptr, held);
    std::atomic<bool> secondDone{false};
    // This caller holds the init mutex while it waits for the held instrument.
    std::thread waiter([&] {
        DDrMgr()->ReleaseDDrP(DDrMgr()->GetDDrP(m_first));
        secondDone = true;
    });
    WaitUntil([&] { return held->GetMutex().GetUsers() == 2; });
    DDrInstr* const again = DDrMgr()->GetDDrP(m_first);
    EXPECT_EQ(held, again);
    // Another instrument while the registry is held elsewhere is refused rather
    // than waited for.
    EXPECT_EQ(nullptr, DDrMgr()->GetDDrP(m_second));
    DDrMgr()->ReleaseDDrP(again);
    EXPECT_FALSE(secondDone);
    DDrMgr()->ReleaseDDrP(held);
    waiter.join();
    EXPECT_TRUE(secondDone);

    DDrInstr* const alone = DDrMgr()->GetDDrP(m_first);
    DDrInstr* const other = DDrMgr()->GetDDrP(m_second);
    EXPECT_NE(nullptr, other);
    DDrMgr()->ReleaseDDrP(other);
    DDrMgr()->ReleaseDDrP(alone);
}

// The module-selection read runs inside its instrument's lock; another call
// on the same instrument waits for that lock holding the init mutex. The
// read still answers the module it is in, rather than that the instrument
// is in use with nothing written.
TEST_F(ManagerLock, ModuleReadInsideItsInstrumentAnswersWhileALookUpWaitsForIt)
{
    DDrInstr* const held = DDrMgr()->GetDDrP(m_first);
    ASSERT_NE(nullptr, held);
    std::thread waiter([&] { DDrMgr()->ReleaseDDrP(DDrMgr()->GetDDrP(m_first)); });
    WaitUntil([&] { return held->GetMutex().GetUsers() == 2; });
    uint16_t module = 9;
    EXPECT_EQ(0, DDrMgr()->GetModule(m_first, &module));
    EXPECT_EQ(0, module);
    DDrMgr()->ReleaseDDrP(held);
    waiter.join();
    module = 9;
    EXPECT_EQ(0, DDrMgr()->GetModule(m_first, &module));
    EXPECT_EQ(0, module);
}

TEST_F(ManagerLock, CloseAllLeavesAnInstrumentInUseAlive)
{
    const TestWaitClock clock;
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    std::atomic<bool> release{false};
    std::thread user([&] {
        const LockedInstrumentPtrT<DDrInstr> locked(m_first);
        WaitUntil([&] { return release.load(); });
    });
    WaitUntil([&] { return instrument->GetMutex().GetUsers() == 1; });
    const DDrStatus status = DDrMgr()->CloseAll(DDrInstrList::InterfaceGeneric);
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, status.GetCode());
    EXPECT_EQ(1000000000, TestWaitClock::Slept()) << "close-all waits a second for the instrument in use";
    EXPECT_EQ(1, DDrMgr()->GetNbrUsedDevices());
    EXPECT_EQ(2, DDrMgr()->GetBoardList().GetSize());
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, DDrMgrDelete().GetCode());
    EXPECT_TRUE(DDrMgrExist());
    EXPECT_EQ(instrument, TestFamilies::Instr(m_first));
    const int32_t alive = TestDevice::GetAlive();
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, DDrIOInterface::Delete(false).GetCode());
    EXPECT_NE(nullptr, DDrIOInterface::GetButDontAllocate());
    EXPECT_EQ(alive, TestDevice::GetAlive());
    release = true;
    user.join();
    EXPECT_EQ(0, DDrMgr()->CloseAll(DDrInstrList::InterfaceGeneric).GetCode());
    EXPECT_EQ(0, DDrMgr()->GetBoardList().GetSize());
}

// A call in progress may close and open its instrument's device again (a
// reset makes its modules again); a close on another thread read whether the
// instrument was suspended while that call changed it, with no lock in
// common (the race checker reports the suspension written after the close
// read it), and in the middle of such a reset found it suspended. The close
// answers in use before it looks at the state of an instrument in use.
TEST_F(ManagerLock, CloseBesideACallThatSuspendsItsInstrumentReadsNothingOfIt)
{
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    std::atomic<bool> closed{false};
    std::thread user([&] {
        const LockedInstrumentPtrT<DDrInstr> locked(m_first);
        WaitUntil([&] { return closed.load(std::memory_order_relaxed); });
        locked->MvDrv_suspendControl(true);
        locked->MvDrv_resumeControl();
    });
    WaitUntil([&] { return instrument->GetMutex().GetUsers() == 1; });
    const DDrStatus status = DDrMgr()->Close(m_first);
    closed.store(true, std::memory_order_relaxed);
    user.join();
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_IN_USE, status.GetCode()) << std::hex << status.GetCode();
    EXPECT_EQ(0, DDrMgr()->Close(m_first).GetCode());
}

TEST_F(ManagerLock, PowerOffHoldsOtherThreadsUntilPowerOnFromAnyThread)
{
    TestInstr* const first = TestFamilies::Instr(m_first);
    TestInstr* const second = TestFamilies::Instr(m_second);
    second->GetMutex().LockAPI();
    std::atomic<int32_t> offCode{-1};
    std::atomic<bool> ownerWorks{false};
    std::thread powerOff([&] {
        offCode = DDrMgr()->MvDrv_PowerSystem(0, 0).GetCode();
        int32_t count = 0;
        ownerWorks = DDrMgr()->GetNbrOf(DDrInstrList::InterfaceGeneric, &count).GetCode() == 0 && count == 2;
    });
    powerOff.join();
    second->GetMutex().UnlockAPI();
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, offCode.load());
    EXPECT_TRUE(ownerWorks);
    EXPECT_EQ(1, first->m_cancels.load());
    EXPECT_EQ(1, second->m_cancels.load()) << "the cancel needs no API lock";
    EXPECT_TRUE(first->IsSuspended());
    EXPECT_TRUE(first->IsHibernating());
    EXPECT_FALSE(second->IsSuspended());
    EXPECT_EQ(0, DDrMgr()->GetPowerState());

    std::atomic<bool> lookUpSawPowerOn{false};
    std::thread blocked([&] {
        DDrInstr* const instrument = DDrMgr()->GetDDrP(m_first);
        lookUpSawPowerOn = DDrMgr()->GetPowerState() == 1;
        DDrMgr()->ReleaseDDrP(instrument);
    });
    // The power-on must release a thread that already waits at the gate.
    WaitUntil([] { return DDrManager::GetInitWaiters() == 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, DDrMgr()->MvDrv_PowerSystem(1, 0).GetCode());
    blocked.join();
    EXPECT_TRUE(lookUpSawPowerOn);
    EXPECT_FALSE(first->IsSuspended());
    EXPECT_FALSE(first->IsHibernating());
    EXPECT_EQ(0, DDrMgr()->MvDrv_PowerSystem(1, 0).GetCode());
}

TEST_F(ManagerLock, PowerOffCancelsACalibrationRunningInAnotherThread)
{
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    std::atomic<bool> calibrating{false};
    instrument->m_onCalibrate = [&] {
        calibrating = true;
        WaitUntil([&] { return instrument->m_cancels.load() > 0; });
    };
    std::thread calibration([&] {
        const LockedInstrumentPtrT<DDrInstr> locked(m_first);
        locked->MvDrv_calibrate(0, 0, 0);
    });
    WaitUntil([&] { return calibrating.load(); });
    DDrMgr()->MvDrv_PowerSystem(0, 0);
    calibration.join();
    EXPECT_EQ(1, instrument->m_cancels.load());
    EXPECT_EQ(0, DDrMgr()->MvDrv_PowerSystem(1, 0).GetCode());
}

// A look-up without the init mutex that has found an instrument but not yet
// locked it when another thread powers the system off must not get in after
// the power-off suspended the instrument: its caller would be told its handle
// names no instrument, where every later caller waits for the power-on. The
// look-up is made step by step here, as the C frame makes it, and stays
// between the two steps until the power-off is over, or long after its wait
// for the calibrations to stop when the power-off waits for the look-up.
TEST_F(ManagerLock, PowerOffWaitsForLookUpsUnderWayBeforeItSuspends)
{
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    std::atomic<bool> found{false};
    std::atomic<bool> poweredOff{false};
    std::atomic<bool> lockTaken{false};
    std::atomic<bool> suspendedInside{true};
    std::thread reader([&] {
        const DDrLookUpGate::Pass pass;
        DDrInstr* const located = pass.IsOpen() ? DDrMgr()->GetInstrList().FindIndexed(m_first) : nullptr;
        found = true;
        ASSERT_NE(nullptr, located);
        WaitUntil([&] { return DDrMgr()->GetPowerState() == 0; });
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        WaitUntil([&] { return poweredOff.load() || std::chrono::steady_clock::now() > end; });
        if (located->GetMutex().TryLockAPI()) {
            lockTaken = true;
            suspendedInside = located->IsSuspended();
            located->GetMutex().ReleaseAPI();
        }
    });
    WaitUntil([&] { return found.load(); });
    DDrMgr()->MvDrv_PowerSystem(0, 0);
    poweredOff = true;
    reader.join();
    EXPECT_TRUE(lockTaken);
    EXPECT_FALSE(suspendedInside) << "the look-up entered an instrument the power-off had suspended";
    EXPECT_TRUE(instrument->IsSuspended());
    EXPECT_EQ(0, DDrMgr()->MvDrv_PowerSystem(1, 0).GetCode());
    EXPECT_FALSE(instrument->IsSuspended());
}

// The calibration of an open runs with the init mutex given up; once it is
// over, the open waits for the init mutex again holding no lock of the
// instrument, and another thread may close the instrument meanwhile. The open
// then ends as if the close had come just after it, and never reaches the
// freed instrument.
TEST_F(ManagerLock, CloseBetweenTheCalibrationOfAnOpenAndItsEndFreesTheInstrumentSafely)
{
    HeldCalibration held;
    HoldTheFirstsCalibration(held);
    int32_t opened = -1;
    std::thread opener([&] {
        uint32_t handle = 0;
        opened =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=1", &handle).GetCode();
    });
    WaitUntil([&] { return held.calibrating.load(); });
    ASSERT_EQ(0, DDrManager::Lock());
    held.proceed = true;
    WaitUntil([] { return DDrManager::GetInitWaiters() == 1; });
    EXPECT_EQ(0, DDrMgr()->Close(m_first).GetCode());
    DDrManager::Unlock();
    opener.join();
    EXPECT_EQ(0, opened);
    EXPECT_EQ(nullptr, DDrMgr()->GetUnlockedDDrP(m_first));
}

TEST_F(ManagerLock, CallerInsideAnInstrumentNeverWaitsForTheInitMutex)
{
    DDrInstr* const held = DDrMgr()->GetDDrP(m_first);
    ASSERT_NE(nullptr, held);
    // This look-up holds the init mutex while it waits for the held instrument.
    std::thread waiter([&] { DDrMgr()->ReleaseDDrP(DDrMgr()->GetDDrP(m_first)); });
    WaitUntil([&] { return held->GetMutex().GetUsers() == 2; });
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, DDrMgr()->Close(m_second).GetCode());
    int32_t count = 0;
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE,
              DDrMgr()->GetNbrOf(DDrInstrList::InterfaceGeneric, &count).GetCode());
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, DDrMgrDelete().GetCode());
    EXPECT_EQ(MORVANE_WARN_INSTRUMENT_IN_USE, DDrMgr()->MvDrv_PowerSystem(0, 0).GetCode());
    EXPECT_EQ(1, DDrMgr()->GetPowerState()) << "a refused power-off changes nothing";
    DDrMgr()->ReleaseDDrP(held);
    waiter.join();
    EXPECT_EQ(0, DDrMgr()->Close(m_second).GetCode()) << "once outside, the close works";
}

// Where a caller that may only try locks stands between its in-use test of
// an instrument and its lock, another thread's look-up steps in.
std::atomic<bool> s_stepReached{false};
std::atomic<bool> s_steppedIn{false};

// What a caller that may only try locks does with an instrument it finds
// unused under the init mutex: whether it entered the instrument.
struct OnlyTryingCase
{
    const char* name;
    bool (*enters)(int32_t handle);
};

// A caller that may only try locks (inside another instrument, or inside a
// client's callback on the log) holds the init mutex, as the callback on a
// close-all's own line does, and finds an instrument unused. A look-up
// without the init mutex that found the same instrument before the mutex was
// taken locks it meanwhile. The caller must not then wait for it: that
// look-up's thread may be about to log, or want the instrument the caller is
// inside, and both threads would wait for each other for good.
TEST_F(ManagerLock, CallerThatOnlyTriesNeverWaitsForAnInstrumentLockedAfterItsTest)
{
    const OnlyTryingCase cases[] = {
        {"look-up",
         [](int32_t handle) {
             EXPECT_EQ(0, DDrManager::Lock());
             DDrInstr* const reached = DDrMgr()->GetDDrP(handle);
             DDrManager::Unlock();
             DDrMgr()->ReleaseDDrP(reached);
             return reached != nullptr;
         }},
        {"reset of the automatic definition",
         [](int32_t handle) {
             const int32_t before = TestFamilies::Instr(handle)->m_resets.load();
             int32_t count = 0;
             DDrMgr()->MultiInstrumentAutoDefine(DDrInstrList::InterfaceGeneric, nullptr, &count);
             return TestFamilies::Instr(handle)->m_resets.load() != before;
         }},
    };
    TestInstr* const wanted = TestFamilies::Instr(m_first);
    DDrInstr* const inside = DDrMgr()->GetDDrP(m_second);
    ASSERT_NE(nullptr, inside);
    for (const OnlyTryingCase& entry : cases) {
        s_stepReached = false;
        s_steppedIn = false;
        std::atomic<bool> found{false};
        std::atomic<bool> done{false};
        std::atomic<bool> waitedFor{false};
        std::thread other([&] {
            bool taken = false;
            {
                // Made step by step, as the C frame makes it.
                const DDrLookUpGate::Pass pass;
                DDrInstr* const located =
                    pass.IsOpen() ? DDrMgr()->GetInstrList().FindIndexed(m_first) : nullptr;
                found = true;
                WaitUntil([&] { return s_stepReached.load() || done.load(); });
                taken = located != nullptr && located->GetMutex().TryLockAPI();
                s_steppedIn = true;
            }
            // A second user is the caller waiting for this thread's lock.
            WaitUntil([&] { return done.load() || wanted->GetMutex().GetUsers() == 2; });
            waitedFor = !done.load();
            if (taken) {
                wanted->GetMutex().ReleaseAPI();
            }
        });
        WaitUntil([&] { return found.load(); });
        DDrManager::SetLookUpStepHook([] {
            s_stepReached = true;
            WaitUntil([] { return s_steppedIn.load(); });
        });
        const bool entered = entry.enters(m_first);
        done = true;
        DDrManager::SetLookUpStepHook(nullptr);
        other.join();
        EXPECT_TRUE(s_stepReached.load()) << entry.name << ": the path that only tries";
        EXPECT_FALSE(waitedFor.load())
            << entry.name << ": waited for an instrument another thread had entered";
        EXPECT_FALSE(entered) << entry.name << ": an instrument another thread is inside is left as in use";
        EXPECT_EQ(0, wanted->GetMutex().GetUsers()) << entry.name;
        // With nobody else inside, the same caller enters the instrument.
        EXPECT_TRUE(entry.enters(m_first)) << entry.name;
        EXPECT_EQ(0, wanted->GetMutex().GetUsers()) << entry.name;
    }
    DDrMgr()->ReleaseDDrP(inside);
}

// Readers find each instrument without the init mutex while the main thread
// closes it under them; a reader that reached a deleted one would be caught
// by the address sanitizer.
TEST_F(ManagerLock, LookUpsWithoutTheInitMutexNeverReachAClosedInstrument)
{
    std::atomic<int32_t> handle{0};
    std::atomic<bool> done{false};
    std::atomic<int32_t> found{0};
    std::vector<std::thread> readers;
    for (int32_t reader = 0; reader < 3; ++reader) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const LockedInstrumentPtrT<DDrInstr> instrument(handle.load());
                if (instrument && instrument->MvDrv_getNumberOfChannels() > 0) {
                    ++found;
                }
            }
        });
    }
    for (int32_t round = 0; round < 100; ++round) {
        uint32_t opened = 0;
        ASSERT_EQ(0,
                  DDrMgr()
                      ->InitDDr(DDrInstrList::InterfaceGeneric, "PCI::KX823", 0, "simulate=1,cal=0", &opened)
                      .GetCode());
        const int32_t before = found.load();
        handle = static_cast<int32_t>(opened);
        WaitUntil([&] { return found.load() > before; });
        while (DDrMgr()->Close(static_cast<int32_t>(opened)).GetCode() != 0) {
            LookPause::Take();
        }
    }
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
}

// Acquisition software often runs its closing thread at a real-time priority
// beside ordinary callers: a close that waits for a look-up under way on the
// same processor must let that look-up run to its end, not keep the
// processor spinning until the kernel throttles it (or for ever, where the
// kernel does not). The look-up here holds its pass until it is released,
// and the close's own processor time tells whether it spun.
TEST_F(ManagerLock, ARealTimeCloseLetsALookUpOnItsProcessorEnd)
{
    cpu_set_t allowed;
    std::vector<int> cpus;
    ASSERT_TRUE(ProcessorPlacement::TwoAllowed(allowed, cpus));
    if (cpus.size() < 2) {
        GTEST_SKIP() << "needs two processors: one for the look-up and the close, one for the test";
    }
    ASSERT_TRUE(ProcessorPlacement::OnProcessor(cpus[1]));
    std::atomic<bool> passOpen{false};
    std::atomic<bool> release{false};
    std::thread reader([&] {
        ASSERT_TRUE(ProcessorPlacement::OnProcessor(cpus[0]));
        const DDrLookUpGate::Pass pass;
        passOpen = true;
        WaitUntil([&] { return release.load(); });
    });
    WaitUntil([&] { return passOpen.load(); });

    std::atomic<int> realTime{-1};
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    double spent = 0;
    std::thread closer([&] {
        realTime =
            ProcessorPlacement::OnProcessor(cpus[0]) && ProcessorPlacement::RealTime(pthread_self(), true)
                ? 1
                : 0;
        if (realTime == 0) {
            return;
        }
        closing = true;
        const double start = ProcessorPlacement::CpuSeconds();
        EXPECT_EQ(0, DDrMgr()->Close(m_second).GetCode());
        spent = ProcessorPlacement::CpuSeconds() - start;
        closed = true;
    });
    WaitUntil([&] { return realTime.load() >= 0; });
    if (realTime == 0) {
        release = true;
        closer.join();
        reader.join();
        sched_setaffinity(0, sizeof allowed, &allowed);
        GTEST_SKIP() << "this process may not run a thread at a real-time priority";
    }
    WaitUntil([&] { return closing.load(); });
    release = true;
    // Only so that a close that spins cannot hold the test for ever: taken
    // back from real time, it lets the look-up end and comes back.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!closed.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ProcessorPlacement::RealTime(closer.native_handle(), false);
    closer.join();
    reader.join();
    sched_setaffinity(0, sizeof allowed, &allowed);
    EXPECT_LT(spent, 0.1) << "the close spun " << spent << " s of processor time waiting for the look-up";
}

// Keeps the calling thread on one processor of those it may use, for the
// life of the object: two threads kept so take turns, and a thread woken by a
// release may run before the releasing thread's next step.
class OneProcessor
{
public:
    OneProcessor()
    {
        CPU_ZERO(&m_allowed);
        m_kept = sched_getaffinity(0, sizeof m_allowed, &m_allowed) == 0;
        for (int cpu = 0; m_kept && cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                EXPECT_EQ(0, sched_setaffinity(0, sizeof one, &one));
                return;
            }
        }
    }
    ~OneProcessor()
    {
        if (m_kept) {
            sched_setaffinity(0, sizeof m_allowed, &m_allowed);
        }
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t m_allowed;
    bool m_kept = false;
};

// An open that calibrates gives the init mutex up for the calibration; a
// close waiting for that mutex must then find the instrument in use, never
// unused and free to delete under the open that is about to calibrate it.
// Both threads on one processor, so the woken close often runs first.
TEST_F(ManagerLock, CloseWaitingWhileAnOpenStartsItsCalibrationNeverFreesTheInstrument)
{
    std::atomic<bool> done{false};
    std::atomic<int32_t> handle{m_first};
    std::thread closer([&] {
        const OneProcessor pinned;
        while (!done.load()) {
            const int32_t code = DDrMgr()->Close(handle.load()).GetCode();
            EXPECT_TRUE(code == 0 || code == VI_ERROR_PARAMETER1 || code == MORVANE_ERROR_INSTRUMENT_IN_USE)
                << std::hex << code;
        }
    });
    const OneProcessor pinned;
    for (int32_t round = 0; round < 2000; ++round) {
        uint32_t opened = 0;
        EXPECT_EQ(
            0,
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=1", &opened).GetCode())
            << "round " << round;
        handle = static_cast<int32_t>(opened);
    }
    done = true;
    closer.join();
}

// A look-up without the init mutex reads whether the instrument serialises its
// callers before it has the instrument's lock, while an open of the same
// module initialises the instrument again under the init mutex alone (a race
// ThreadSanitizer reports when the two are not ordered).
TEST_F(ManagerLock, LookUpsWithoutTheInitMutexMeetAnOpenThatInitialisesAgain)
{
    std::atomic<bool> done{false};
    std::atomic<int32_t> entered{0};
    std::vector<std::thread> readers;
    for (int32_t reader = 0; reader < 2; ++reader) {
        readers.emplace_back([&] {
            const OneProcessor pinned;
            while (!done.load()) {
                const LockedInstrumentPtrT<DDrInstr> instrument(m_first);
                if (instrument && instrument->MvDrv_getNumberOfChannels() > 0) {
                    ++entered;
                }
            }
        });
    }
    const OneProcessor pinned;
    // Sharing its processor with other programs' threads, the opener may be
    // taken off it only while it holds the init mutex or the instrument is
    // not ready, so that no look-up gets in: past its rounds it lets the
    // readers run between opens until one has entered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int32_t round = 0;
         round < 2000 || (entered.load() == 0 && std::chrono::steady_clock::now() < deadline); ++round) {
        OpenTheFirstAgain();
        if (round >= 2000) {
            std::this_thread::yield();
        }
    }
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_GT(entered.load(), 0);
}

// A look-up without the init mutex that has found the instrument but not yet
// locked it is not a user yet: an open of the same module that takes the init
// mutex meanwhile must wait for it before it judges the instrument unused and
// initialises it again, or the look-up's caller works inside the instrument
// while the initialisation changes it. The initialisation gives the processor
// up to let such a caller in; all threads on one processor, so that a reader
// stopped between the two steps is common.
TEST_F(ManagerLock, AnOpenThatInitialisesAgainWaitsForLookUpsUnderWay)
{
    TestInstr* const instrument = TestFamilies::Instr(m_first);
    std::atomic<bool> initialising{false};
    std::atomic<int32_t> inside{0};
    std::atomic<int32_t> entered{0};
    instrument->m_onInit = [&] {
        initialising = true;
        sched_yield();
        initialising = false;
    };
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int32_t reader = 0; reader < 2; ++reader) {
        readers.emplace_back([&] {
            const OneProcessor pinned;
            while (!done.load()) {
                const LockedInstrumentPtrT<DDrInstr> locked(m_first);
                if (locked) {
                    ++entered;
                    if (initialising.load()) {
                        ++inside;
                    }
                }
            }
        });
    }
    const OneProcessor pinned;
    // A reader stopped inside its look-up holds the open's wait for up to a
    // time slice: the rounds end by time as well (an open that does not wait
    // meets such a reader within a few thousand rounds, a fraction of it).
    // On a loaded machine the readers may not have been scheduled by then:
    // the opens go on until one has entered, as long as 30 seconds.
    const auto start = std::chrono::steady_clock::now();
    for (int32_t round = 0; inside.load() == 0; ++round) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const bool roundsLeft = round < 20000 && elapsed < std::chrono::seconds(2);
        if (!roundsLeft && (entered.load() > 0 || elapsed >= std::chrono::seconds(30))) {
            break;
        }
        OpenTheFirstAgain();
    }
    done = true;
    for (auto& reader : readers) {
        reader.join();
    }
    instrument->m_onInit = nullptr;
    EXPECT_EQ(0, inside.load());
    EXPECT_GT(entered.load(), 0);
}

// An open made by a caller already inside another instrument (from one of its
// callbacks) may only try the init mutex, never wait for it. Its calibration
// at open must then not give the mutex up: taken by another thread meanwhile,
// it could not be had back, and the open's end would release a mutex it no
// longer held, opening the look-ups without the init mutex to the thread
// that does hold it.
TEST_F(ManagerLock, AnOpenFromInsideAnInstrumentKeepsTheInitMutexThroughItsCalibration)
{
    HeldCalibration held;
    TestInstr* const instrument = HoldTheFirstsCalibration(held);
    int32_t opened = -1;
    std::thread opener([&] {
        DDrInstr* const held = DDrMgr()->GetDDrP(m_second);
        ASSERT_NE(nullptr, held);
        uint32_t handle = 0;
        opened =
            DDrMgr()->InitDDr(DDrInstrList::InterfaceDigitizer, "PCI::INSTR0", 0, "cal=1", &handle).GetCode();
        DDrMgr()->ReleaseDDrP(held);
    });
    WaitUntil([&] { return held.calibrating.load(); });
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        ASSERT_EQ(0, DDrManager::Lock());
        holding = true;
        WaitUntil([&] { return release.load(); });
        DDrManager::Unlock();
    });
    WaitUntil([&] { return holding.load() || DDrManager::GetInitWaiters() == 1; });
    held.proceed = true;
    opener.join();
    WaitUntil([&] { return holding.load(); });
    {
        const DDrLookUpGate::Pass pass;
        EXPECT_FALSE(pass.IsOpen()) << "look-ups without the init mutex while another thread holds it";
    }
    release = true;
    holder.join();
    instrument->m_onCalibrate = nullptr;
    EXPECT_EQ(0, opened);
    EXPECT_EQ(1, instrument->m_calibrations.load());
    const LockedInstrumentPtrT<DDrInstr> reached(m_first);
    EXPECT_TRUE(reached);
}

} // namespace
