#include "DDrIOInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DDrDevice.h"
#include "FailingAllocationsScope.h"
#include "TestNullDevice.h"
#include "DDrStatus.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvGeneric.h"
#include "MvModelOption.h"
#include "MvStatusCodes.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

class CountedDevice : public TestNullDevice
{
public:
    explicit CountedDevice(int* destroyed = nullptr, bool open = true) : m_destroyed(destroyed), m_open(open)
    {}
    ~CountedDevice() override
    {
        if (m_destroyed != nullptr) {
            ++*m_destroyed;
        }
    }
    DDrStatus Open() override
    {
        m_open = true;
        return DDrStatus();
    }
    DDrStatus Close() override
    {
        m_open = false;
        return m_closeStatus;
    }
    bool IsOpen() override { return m_open; }

    DDrStatus m_closeStatus;

private:
    int* m_destroyed;
    bool m_open;
};

// Each test starts from no singleton and leaves none behind.
class DDrIOInterfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(DDrIOInterface::Delete(false).GetCode(), 0); }
    void TearDown() override { DDrIOInterface::Delete(false); }
};

TEST_F(DDrIOInterfaceTest, GetCreatesOnceAndDeleteClears)
{
    EXPECT_EQ(DDrIOInterface::GetButDontAllocate(), nullptr);
    DDrIOInterface* const first = DDrIOInterface::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DDrIOInterface::Get(), first);
    EXPECT_EQ(DDrIOInterface::GetButDontAllocate(), first);
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
    EXPECT_EQ(DDrIOInterface::GetButDontAllocate(), nullptr);
    EXPECT_EQ(DDrIOInterface::Delete(true).GetCode(), 0);
}

TEST_F(DDrIOInterfaceTest, RacingFirstCallsShareOneSingleton)
{
    constexpr int Threads = 8;
    for (int round = 0; round < 5; ++round) {
        std::vector<DDrIOInterface*> seen(Threads, nullptr);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < Threads; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) {
                }
                seen[i] = DDrIOInterface::Get();
            });
        }
        go.store(true);
        for (auto& thread : threads) {
            thread.join();
        }
        const std::set<DDrIOInterface*> distinct(seen.begin(), seen.end());
        ASSERT_EQ(distinct.size(), 1u);
        EXPECT_EQ(*distinct.begin(), DDrIOInterface::GetButDontAllocate());
        DDrIOInterface::Delete(false);
    }
}

TEST_F(DDrIOInterfaceTest, VersionAttributesReadOnlyAndClipped)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    char text[64] = "";
    EXPECT_EQ(io->GetAttrString(0, "VERSIONUSERDRIVER", text, sizeof text).GetCode(), 0);
    EXPECT_STREQ(text, "4, 17, 5, 251");
    EXPECT_EQ(io->GetAttrString(0, "VERSIONSVN", text, sizeof text).GetCode(), 0);
    EXPECT_STREQ(text, "38684");
    EXPECT_NE(io->SetAttrString(0, "VERSIONSVN", "1", false).GetCode(), 0);
    EXPECT_STREQ(io->GetVersionSvn(), "38684");
    EXPECT_EQ(io->GetAttrString(0, "ClassDriverRevision", text, sizeof text).GetCode(), 0);
    EXPECT_STREQ(text, "4, 17, 5, 251");
}

TEST_F(DDrIOInterfaceTest, IviInherentAttributes)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    char text[64] = "";
    int32_t value = -1;
    struct TextCase
    {
        const char* name;
        const char* value;
    };
    for (const TextCase& entry :
         {TextCase{"ClassDriverDescription", "Morvane Generator"}, TextCase{"ClassDriverPrefix", "MvG4"},
          TextCase{"ClassDriverVendor", "Morvane"},
          TextCase{"GroupCapabilities", "IviFgenBase,IviFgenStdFunc,IviFgenArbWfm"}}) {
        EXPECT_EQ(io->GetAttrString(0, entry.name, text, sizeof text).GetCode(), 0) << entry.name;
        EXPECT_STREQ(text, entry.value);
    }
    EXPECT_EQ(io->GetAttrLong(0, "ClassDriverClassSpecMajorVersion", &value).GetCode(), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(io->GetAttrLong(0, "ClassDriverClassSpecMinorVersion", &value).GetCode(), 0);
    EXPECT_EQ(value, 0);
    EXPECT_NE(io->SetAttrString(0, "ClassDriverVendor", "Other", false).GetCode(), 0);
    EXPECT_EQ(io->SetAttrLong(0, "Cache", 1, false).GetCode(), 0);
    EXPECT_EQ(io->GetAttrLong(0, "Cache", &value).GetCode(), 0);
    EXPECT_EQ(value, 1);
}

// The driver-wide list takes no lock: a client writes "Cache" on one thread
// while another reads it, each reading a value one of them wrote.
TEST_F(DDrIOInterfaceTest, CacheWrittenOnOneThreadReadsWholeOnAnother)
{
    constexpr int32_t Rounds = 2000;
    std::thread writer([] {
        for (int32_t round = 0; round < Rounds; ++round) {
            EXPECT_EQ(Morvn_setAttributeLong(0, 0, "Cache", round % 2 == 0 ? 0x55555555 : 0x2AAAAAAA), 0);
        }
    });
    for (int32_t round = 0; round < Rounds; ++round) {
        ViInt32 value = -1;
        EXPECT_EQ(Morvn_getAttributeLong(0, 0, "Cache", &value), 0);
        EXPECT_TRUE(value == 0 || value == 0x55555555 || value == 0x2AAAAAAA) << value;
    }
    writer.join();
}

TEST_F(DDrIOInterfaceTest, SafetyLockStartsOnAndToggles)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    EXPECT_TRUE(io->IsSafetyLockOn());
    io->ToggleSafetyLock();
    EXPECT_FALSE(io->IsSafetyLockOn());
    io->ToggleSafetyLock();
    EXPECT_TRUE(io->IsSafetyLockOn());
}

TEST_F(DDrIOInterfaceTest, DeviceMapRefusesThe257thDevice)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    int destroyed = 0;
    for (size_t i = 0; i < DDrIOInterface::MaxDevices; ++i) {
        ASSERT_EQ(io->AddNewDevice(new CountedDevice(&destroyed)).GetCode(), 0);
    }
    CountedDevice refused(&destroyed);
    EXPECT_EQ(io->AddNewDevice(&refused).GetCode(), MORVANE_ERROR_TOO_MANY_DEVICES);
    EXPECT_EQ(io->GetNbrOfDevices(), DDrIOInterface::MaxDevices);
    // A device already in the map may still be entered again.
    EXPECT_EQ(io->AddNewDevice(io->GetDevice(3, false)).GetCode(), 0);
    EXPECT_EQ(io->CloseAllDevices().GetCode(), 0);
    EXPECT_EQ(destroyed, static_cast<int>(DDrIOInterface::MaxDevices));
    EXPECT_EQ(io->GetNbrOfDevices(), 0u);
}

TEST_F(DDrIOInterfaceTest, GetDeviceWalksInNumberOrder)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    io->CloseAllDevices();
    auto* first = new CountedDevice();
    auto* closed = new CountedDevice(nullptr, false);
    ASSERT_EQ(io->AddNewDevice(closed).GetCode(), 0);
    ASSERT_EQ(io->AddNewDevice(first).GetCode(), 0);
    EXPECT_EQ(first->GetDeviceNb(), 0);
    EXPECT_EQ(io->GetDevice(0, false), first);
    EXPECT_EQ(io->GetDevice(1, false), closed);
    EXPECT_EQ(io->GetDevice(1, true), nullptr);
    EXPECT_EQ(io->GetDevice(2, false), nullptr);
    EXPECT_EQ(io->GetDevice(-1, false), nullptr);
    io->delete_DDrDevice(first);
    EXPECT_EQ(io->GetNbrOfDevices(), 1u);
    EXPECT_EQ(io->GetDevice(0, false), closed);
}

TEST_F(DDrIOInterfaceTest, CloseAllDevicesKeepsTheWorstStatusAndRestartsNumbering)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    io->CloseAllDevices();
    int destroyed = 0;
    auto* failing = new CountedDevice(&destroyed);
    failing->m_closeStatus = DDrStatus(MORVANE_ERROR_IO_WRITE);
    auto* warning = new CountedDevice(&destroyed);
    warning->m_closeStatus = DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
    io->AddNewDevice(failing);
    io->AddNewDevice(warning);
    EXPECT_EQ(io->CloseAllDevices().GetCode(), MORVANE_ERROR_IO_WRITE);
    EXPECT_EQ(destroyed, 2);
    CountedDevice next;
    EXPECT_EQ(next.GetDeviceNb(), 0);
}

TEST_F(DDrIOInterfaceTest, DeleteDestroysTheDevices)
{
    int destroyed = 0;
    DDrIOInterface::Get()->AddNewDevice(new CountedDevice(&destroyed));
    EXPECT_EQ(DDrIOInterface::Delete(false).GetCode(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(DDrIOInterfaceTest, ModelQueriesForwardToTheModelTable)
{
    DDrIOInterface* const io = DDrIOInterface::Get();
    char names[16] = "";
    EXPECT_EQ(io->GetModelList(MvDevTypeNone, names, sizeof names).GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(std::string(names).rfind("Unknown,", 0), 0u);
    EXPECT_EQ(io->GetModelOptions("NoSuchModel", names, sizeof names).GetCode(),
              MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    const uint32_t unknownOption = 100000;
    EXPECT_EQ(&io->GetOption(unknownOption), &io->GetOption(0u));
    EXPECT_EQ(&io->GetOption("NoSuchOption"), &io->GetOption(0u));
}

// A clock that moves only when the wait sleeps; the first sleep of a wait
// wakes halfway, as a signal would wake it.
struct FakeWaitClock
{
    static inline int64_t now = 1000;
    static inline std::vector<int64_t> sleeps;
    static inline bool wakeEarly = false;

    static int64_t Now() { return now; }
    static void SleepUntil(int64_t deadline)
    {
        sleeps.push_back(deadline);
        now = wakeEarly && sleeps.size() == 1 ? now + (deadline - now) / 2 : deadline + 7;
    }
};

class DDrIOInterfaceSleep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeWaitClock::now = 1000;
        FakeWaitClock::sleeps.clear();
        FakeWaitClock::wakeEarly = false;
        DDrIOInterface::SetWaitClock(&clock);
    }
    void TearDown() override { DDrIOInterface::SetWaitClock(nullptr); }

    const DDrIOInterface::WaitClock clock{&FakeWaitClock::Now, &FakeWaitClock::SleepUntil};
};

TEST_F(DDrIOInterfaceSleep, ZeroAndNegativeReturnAtOnce)
{
    DDrIOInterface::SleepAWhile(0);
    DDrIOInterface::SleepAWhile(-5);
    DDrIOInterface::SleepAWhile(INT32_MIN);
    EXPECT_TRUE(FakeWaitClock::sleeps.empty());
}

TEST_F(DDrIOInterfaceSleep, EveryWaitSleepsUntilItsDeadline)
{
    for (const int32_t microseconds : {1, 50, 1999, 2000, INT32_MAX}) {
        FakeWaitClock::sleeps.clear();
        const int64_t start = FakeWaitClock::now;
        DDrIOInterface::SleepAWhile(microseconds);
        EXPECT_EQ(FakeWaitClock::sleeps, std::vector<int64_t>{start + int64_t{microseconds} * 1000})
            << microseconds;
    }
}

TEST_F(DDrIOInterfaceSleep, AnEarlyWakeUpSleepsAgainUntilTheSameDeadline)
{
    FakeWaitClock::wakeEarly = true;
    DDrIOInterface::SleepAWhile(800);
    EXPECT_EQ(FakeWaitClock::sleeps, (std::vector<int64_t>{1000 + 800000, 1000 + 800000}));
    EXPECT_GE(FakeWaitClock::now, 1000 + 800000);
}

// A C program linked with the library enters its clean-up with atexit
// before its first call, as C programs do, and closes the driver there;
// exit() destroys the statics that first call built before it runs the
// handler. Another thread of the program (an in-process server's machine)
// may still call on the closed instrument after that, which builds the
// device layer again out of what exit() left. Shown on a fresh copy of the
// shared library, loaded first as the program's own link would load it, in
// a child process.
decltype(Morvn_closeAll)* g_closeAllAtExit = nullptr;
decltype(MorvnD1_acqDone)* g_callAfterTheClose = nullptr;
ViSession g_closedAtExit = 0;

void CloseAllAtExit()
{
    if (g_closeAllAtExit() != VI_SUCCESS) {
        _exit(1);
    }
    ViBoolean done = 0;
    if (g_callAfterTheClose != nullptr && g_callAfterTheClose(g_closedAtExit, &done) == VI_SUCCESS) {
        _exit(4);
    }
    _exit(0);
}

TEST(DDrIOInterfaceAtExit, AnExitHandlerEnteredBeforeTheFirstCallClosesTheDriver)
{
    for (const bool callAfterTheClose : {false, true}) {
        SCOPED_TRACE(callAfterTheClose ? "a call on the closed instrument follows" : "the close alone");
        const auto program = [callAfterTheClose] {
            void* library = dlopen(MV_DRV4_PATH, RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr) {
                _exit(2);
            }
            std::atexit(&CloseAllAtExit);
            g_closeAllAtExit = reinterpret_cast<decltype(Morvn_closeAll)*>(dlsym(library, "Morvn_closeAll"));
            if (callAfterTheClose) {
                g_callAfterTheClose =
                    reinterpret_cast<decltype(MorvnD1_acqDone)*>(dlsym(library, "MorvnD1_acqDone"));
            }
            auto* const open =
                reinterpret_cast<decltype(Morvn_InitWithOptions)*>(dlsym(library, "Morvn_InitWithOptions"));
            open("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1", &g_closedAtExit);
            std::exit(g_closedAtExit != 0 ? 0 : 3);
        };
        EXPECT_EXIT(program(), testing::ExitedWithCode(0), "");
    }
}

// The first hold a thread takes makes the layer's lifetime guard; one that
// finds no memory for it must not count as held, or the thread's holds never
// come back to none and every later deletion of the layer from it answers
// that an instrument is in use. The child is a fresh run of this test alone,
// so its first hold is the one that fails.
TEST(DDrIOInterfaceFirstHold, AFirstHoldThatFindsNoMemoryLeavesNoHoldBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto program = [] {
        bool refused = false;
        {
            const failing_allocations::FailingAllocations failing(1);
            try {
                const DDrIOInterface::Hold layer;
            } catch (const std::bad_alloc&) {
                refused = true;
            }
        }
        if (!refused) {
            _exit(2);
        }
        {
            const DDrIOInterface::Hold layer;
        }
        _exit(DDrIOInterface::Delete(false).GetCode() == VI_SUCCESS ? 0 : 3);
    };
    EXPECT_EXIT(program(), testing::ExitedWithCode(0), "");
}

} // namespace
