#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "DDrBoard.h"
#include "DDrIOInterface.h"
#include "DDrLogFile.h"
#include "DDrManager.h"
#include "MorvnLibraryFixture.h"
#include "MorvnLogSwitches.h"
#include "MvDrvD1Config.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

namespace {

using MorvnSimulatedOpen = MorvnLibraryFixture;

// The first open of a simulated module with its lock switched off leaves the
// lock free: an open of the same module from another thread, the lock on,
// finds it unused and gives the same instrument.
TEST_F(MorvnSimulatedOpen, TheLockSwitchedOffAtTheFirstOpenIsLeftFree)
{
    // A lock the first open kept would make the second wait for ever.
    alarm(60);
    ViSession first = 0;
    ASSERT_EQ(
        Morvn_InitWithOptions("PCI::KX858", 0, 0, "simulate=1,CalSim=1,Cal=0,NoSleep=1,Mutex=0", &first),
        VI_SUCCESS);
    ViStatus again = VI_SUCCESS;
    ViSession second = 0;
    std::thread([&] {
        again = Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &second);
    }).join();
    EXPECT_EQ(again, VI_SUCCESS);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Morvn_close(first), VI_SUCCESS);
    alarm(0);
}

// Runs a call of another thread once a reset on this thread has cleaned one
// of its instrument's modules: on the first register line told to the
// callback after that, with the register lines switched off first (without
// a call of the library, which would take its locks in another order), so
// that the other thread's own lines do not wait for this callback.
struct CallWhileAResetCleaned
{
    static inline std::thread::id resetter;
    static inline bool ran = false;
    static inline std::function<void()> call;

    static ViInt32 OnLine(const MvAttrDescStruct*, void*, ViConstString)
    {
        if (ran || std::this_thread::get_id() != resetter || !AModuleReadsFree()) {
            return 0;
        }
        ran = true;
        DDrIOInterface::Get()->GetLogFile().SetIsRegLogEnabled(false);
        std::thread(call).join();
        return 0;
    }

    static bool AModuleReadsFree()
    {
        for (const auto& [deviceNb, board] : DDrMgr()->GetBoardList().GetBoards()) {
            if (board->GetStatus() == DDrBoard::NotCreated || board->GetStatus() == DDrBoard::Created) {
                return true;
            }
        }
        return false;
    }
};

struct WhileAResetCase
{
    const char* name;
    int32_t modules;
    // The other thread's call and what it answers.
    ViStatus (*call)(ViInt32* count);
    ViStatus answer;
};

// A test whose callback on the driver log acts on the lines of one category,
// told to the callback only: the test sets the switches, and the callback
// goes and the switches are given back when it ends.
class MorvnLogCallbackOn : public MorvnLibraryFixture
{
protected:
    explicit MorvnLogCallbackOn(const std::string& category) : m_switches(SwitchesFor(category)) {}

    void TearDown() override
    {
        Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
        m_switches.GiveBack();
        MorvnLibraryFixture::TearDown();
    }

    MorvnLogSwitches m_switches;

private:
    static std::vector<MorvnLogSwitches::Switch> SwitchesFor(const std::string& category)
    {
        std::vector<MorvnLogSwitches::Switch> switches{
            {"logMvDrv4FileEnabled", 0}, {"logMvDrv4StdOutEnabled", 0}, {"logMvDrv4CallBackEnabled", 1},
            {"logIOControlEnabled", 0},  {"logRegistersEnabled", 0},    {"logCalibrationEnabled", 0},
            {"logErrorsEnabled", 0},     {"logTRcManagerEnabled", 0},   {"logApiEnabled", 0},
        };
        for (MorvnLogSwitches::Switch& setting : switches) {
            if (setting.name == category) {
                setting.during = 1;
            }
        }
        return switches;
    }
};

class MorvnWhileAReset : public MorvnLogCallbackOn, public ::testing::WithParamInterface<WhileAResetCase>
{
protected:
    MorvnWhileAReset() : MorvnLogCallbackOn("logRegistersEnabled") {}
};

// A reset cleans its instrument's modules and makes them again under the
// instrument's lock alone. A count or an automatic definition of another
// thread meanwhile took a cleaned module for a free one: it made a second
// instrument on a module of joined ones, which the reset then made again
// under it (memory of one freed under the other), and for a single module
// it answered that an instrument is in use. The modules stay the reset
// instrument's, and the count finds it alone.
TEST_P(MorvnWhileAReset, ACountOrADefinitionOfAnotherThreadLeavesTheModulesToTheInstrument)
{
    alarm(60);
    const WhileAResetCase& entry = GetParam();
    if (entry.modules > 1) {
        ASSERT_EQ(Morvn_setSimulationOptions("ZKBUSSIM"), VI_SUCCESS);
    }
    for (int32_t module = 0; module < entry.modules; ++module) {
        ViSession physical = 0;
        ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858::PHYSICALONLY", 0, 0,
                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1", &physical),
                  VI_SUCCESS);
    }
    ViInt32 count = 0;
    ASSERT_EQ(Morvn_multiInstrAutoDefine("", &count), VI_SUCCESS);
    Morvn_setSimulationOptions("");
    ASSERT_EQ(count, 1);
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::INSTR0", 0, 0, "Cal=0,NoSleep=1", &handle), VI_SUCCESS);
    ViInt32 modules = 0;
    ASSERT_EQ(Morvn_getInstrumentInfo(handle, "NbrModulesInInstrument", &modules), VI_SUCCESS);
    ASSERT_EQ(modules, entry.modules);

    m_switches.Set();
    ViStatus answered = -1;
    ViInt32 during = -1;
    CallWhileAResetCleaned::resetter = std::this_thread::get_id();
    CallWhileAResetCleaned::ran = false;
    CallWhileAResetCleaned::call = [&] { answered = entry.call(&during); };
    ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &CallWhileAResetCleaned::OnLine, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(Morvn_reset(handle), VI_SUCCESS);
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    m_switches.GiveBack();
    ASSERT_TRUE(CallWhileAResetCleaned::ran);
    EXPECT_EQ(answered, entry.answer) << std::hex << answered;
    EXPECT_EQ(during, 1);

    ViInt32 after = -1;
    EXPECT_EQ(Morvn_getNbrInstruments(&after), VI_SUCCESS);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Morvn_getInstrumentInfo(handle, "NbrModulesInInstrument", &modules), VI_SUCCESS);
    EXPECT_EQ(modules, entry.modules);
    EXPECT_EQ(MorvnD1_configMemory(handle, 1000, 2), VI_SUCCESS);
    EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    alarm(0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MorvnWhileAReset,
    ::testing::Values(WhileAResetCase{"CountOfOneModule", 1, &Morvn_getNbrInstruments, VI_SUCCESS},
                      WhileAResetCase{"CountOfJoinedModules", 3, &Morvn_getNbrInstruments, VI_SUCCESS},
                      WhileAResetCase{"DefinitionOfJoinedModules", 3,
                                      [](ViInt32* count) { return Morvn_multiInstrAutoDefine("", count); },
                                      MORVANE_WARN_INSTRUMENT_IN_USE}),
    [](const ::testing::TestParamInfo<WhileAResetCase>& info) { return info.param.name; });

// Holds the first sleep of one thread until another thread is done with its
// call. The two threads meet through relaxed atomics only, which order
// nothing else between them: whatever the held call wrote before its sleep
// and the other call reads is then shared without any lock in common, as it
// would be in the middle of a longer reset, and the race checker sees it.
class PausedSleep
{
public:
    PausedSleep() { DDrIOInterface::SetWaitClock(&m_clock); }
    ~PausedSleep() { DDrIOInterface::SetWaitClock(nullptr); }
    PausedSleep(const PausedSleep&) = delete;
    PausedSleep& operator=(const PausedSleep&) = delete;

    // Before the thread to hold starts; it names itself.
    static void Prepare() { s_stage.store(Waiting, std::memory_order_relaxed); }
    static void HoldThisThread() { s_held.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    // False when the held thread ended its call without sleeping.
    static bool WaitUntilAsleep()
    {
        int32_t stage = Waiting;
        while ((stage = s_stage.load(std::memory_order_relaxed)) == Waiting) {
        }
        return stage == Asleep;
    }
    static void LetGo() { s_stage.store(LetGone, std::memory_order_relaxed); }
    static void Done() { s_stage.store(Ended, std::memory_order_relaxed); }

private:
    enum : int32_t
    {
        Waiting,
        Asleep,
        LetGone,
        Ended
    };
    static int64_t Now() { return s_now.load(std::memory_order_relaxed); }
    static void SleepUntil(int64_t deadline)
    {
        if (std::this_thread::get_id() == s_held.load(std::memory_order_relaxed) &&
            s_stage.load(std::memory_order_relaxed) == Waiting) {
            s_stage.store(Asleep, std::memory_order_relaxed);
            while (s_stage.load(std::memory_order_relaxed) != LetGone) {
            }
        }
        s_now.store(std::max(s_now.load(std::memory_order_relaxed), deadline), std::memory_order_relaxed);
    }

    static inline std::atomic<int32_t> s_stage{Ended};
    static inline std::atomic<int64_t> s_now{0};
    static inline std::atomic<std::thread::id> s_held;
    const DDrIOInterface::WaitClock m_clock{&Now, &SleepUntil};
};

struct BesideAResetCase
{
    const char* name;
    ViStatus (*call)(ViSession handle, ViSession* opened);
    ViStatus answer;
};

class MorvnBesideAReset : public MorvnLibraryFixture, public ::testing::WithParamInterface<BesideAResetCase>
{
protected:
    MorvnLogSwitches m_switches{{
        {"logMvDrv4FileEnabled", 0},
        {"logMvDrv4StdOutEnabled", 0},
        {"logApiEnabled", 0},
        {"logErrorsEnabled", 0},
        {"logTRcManagerEnabled", 0},
        {"logTRcInstrEnabled", 0},
        {"logIOControlEnabled", 0},
        {"logRegistersEnabled", 0},
        {"logCalibrationEnabled", 0},
    }};
};

// A reset makes its instrument again under the instrument's lock alone; a
// close, a close-all or an open on another thread reads the instrument's
// options and master module under the registry's lock. The reset wrote both
// over with themselves, a race with those reads (the close of an averager
// read whether it stands alone while the reset copied its options in). The
// reset leaves them as they are, and each call answers as beside any call
// in progress.
TEST_P(MorvnBesideAReset, ACallOfTheRegistryOnAnotherThreadSharesNothingWithTheReset)
{
    alarm(60);
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::HQ896", 0, 0, "simulate=1,CalSim=1,Cal=0", &handle), VI_SUCCESS);
    m_switches.Set();
    const PausedSleep sleep;
    ViStatus reset = VI_ERROR_PARAMETER1;
    PausedSleep::Prepare();
    std::thread resetter([&] {
        PausedSleep::HoldThisThread();
        reset = Morvn_reset(handle);
        PausedSleep::Done();
    });
    ViSession opened = 0;
    const bool asleep = PausedSleep::WaitUntilAsleep();
    const ViStatus answered = asleep ? GetParam().call(handle, &opened) : VI_ERROR_PARAMETER1;
    PausedSleep::LetGo();
    resetter.join();
    m_switches.GiveBack();
    EXPECT_TRUE(asleep) << "the reset never slept";
    EXPECT_EQ(answered, GetParam().answer) << std::hex << answered;
    EXPECT_EQ(reset, VI_SUCCESS) << std::hex << reset;
    EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    if (opened != 0) {
        EXPECT_EQ(Morvn_close(opened), VI_SUCCESS);
    }
    alarm(0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, MorvnBesideAReset,
    ::testing::Values(BesideAResetCase{"Close",
                                       [](ViSession handle, ViSession*) { return Morvn_close(handle); },
                                       MORVANE_ERROR_INSTRUMENT_IN_USE},
                      BesideAResetCase{"CloseAll", [](ViSession, ViSession*) { return Morvn_closeAll(); },
                                       MORVANE_WARN_INSTRUMENT_IN_USE},
                      BesideAResetCase{"OpenOfAnother",
                                       [](ViSession, ViSession* opened) {
                                           return Morvn_InitWithOptions("PCI::KX858", 0, 0,
                                                                        "simulate=1,CalSim=1,Cal=0,NoSleep=1",
                                                                        opened);
                                       },
                                       VI_SUCCESS}),
    [](const ::testing::TestParamInfo<BesideAResetCase>& info) { return info.param.name; });

// A client's callback that closes an instrument on the call line of a
// suspension, a call that holds no lock of the registry on its line, on one
// thread only.
struct CloseOnASuspensionLine
{
    static inline ViSession handle = 0;
    static inline std::atomic<std::thread::id> closer;
    static inline ViStatus closed = VI_ERROR_PARAMETER1;

    static ViInt32 OnLine(const MvAttrDescStruct*, void*, ViConstString line)
    {
        if (std::this_thread::get_id() == closer.load(std::memory_order_relaxed) &&
            std::string(line).find("Morvn_suspendControl(") != std::string::npos) {
            closed = Morvn_close(handle);
        }
        return 0;
    }
};

class MorvnCloseOnASuspensionLine : public MorvnLogCallbackOn
{
protected:
    MorvnCloseOnASuspensionLine() : MorvnLogCallbackOn("logApiEnabled") {}
};

// The closed instrument's simulated device goes once the thread's last hold
// of the device layer ends, outside every lock of the registry, and gives
// back its instance number; an open on another thread takes one under the
// registry's lock. Both changed the same set of numbers in use unguarded,
// which could lose a number or give two living devices the same one. The
// thread here holds the layer past the call, so that the device goes at a
// moment of its choosing; the threads meet through relaxed atomics only,
// as above. The open takes the number given back.
TEST_F(MorvnCloseOnASuspensionLine, AnOpenOfAnotherThreadTakesTheNumberTheGoneDeviceGaveBack)
{
    constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";
    ViSession handle = 0;
    ASSERT_EQ(Morvn_InitWithOptions("PCI::KX858", 0, 0, Options, &handle), VI_SUCCESS);
    char name[32] = {};
    ViInt32 closedSerial = 0;
    ViInt32 bus = 0;
    ViInt32 slot = 0;
    ASSERT_EQ(Morvn_getInstrumentData(handle, name, &closedSerial, &bus, &slot), VI_SUCCESS);
    m_switches.Set();
    CloseOnASuspensionLine::handle = handle;
    CloseOnASuspensionLine::closed = VI_ERROR_PARAMETER1;
    ASSERT_EQ(Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", &CloseOnASuspensionLine::OnLine, nullptr),
              VI_SUCCESS);
    std::atomic<bool> gone{false};
    ViStatus suspended = VI_SUCCESS;
    std::thread suspender([&] {
        CloseOnASuspensionLine::closer.store(std::this_thread::get_id(), std::memory_order_relaxed);
        {
            const DDrIOInterface::Hold layer;
            suspended = Morvn_suspendControl(handle);
        }
        gone.store(true, std::memory_order_relaxed);
    });
    while (!gone.load(std::memory_order_relaxed)) {
    }
    ViSession opened = 0;
    const ViStatus open = Morvn_InitWithOptions("PCI::KX858", 0, 0, Options, &opened);
    suspender.join();
    Morvn_setAttrCallBackString(0, 0, "logMvDrv4File", nullptr, nullptr);
    EXPECT_EQ(CloseOnASuspensionLine::closed, VI_SUCCESS) << std::hex << CloseOnASuspensionLine::closed;
    EXPECT_EQ(suspended, VI_ERROR_PARAMETER1) << std::hex << suspended;
    ASSERT_EQ(open, VI_SUCCESS) << std::hex << open;
    ViInt32 serial = 0;
    EXPECT_EQ(Morvn_getInstrumentData(opened, name, &serial, &bus, &slot), VI_SUCCESS);
    EXPECT_EQ(serial, closedSerial);
    EXPECT_EQ(Morvn_close(opened), VI_SUCCESS);
}

} // namespace
