#include "DDrIOAlmaDevice.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrIOCtl.h"
#include "DDrIOVmeDriverT.h"
#include "DDrIOWire.h"
#include "DDrVDID.h"
#include "DDrVmeAlarm.h"
#include "DeadStreamChild.h"
#include "MvStatusCodes.h"
#include "TestDeviceSink.h"
#include "TestVmeRig.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using AlmaDriver = DDrIOVmeDriverT<DDrIOAlmaLibrary, DDrIOAlmaDevice>;
using vmemodel::AlmaNode;

constexpr uint32_t DataWindow = 0xCF000000;

// Every armed interval becomes two milliseconds but a wait of LongWaitMs
// or more, which tests take for one that only an end or a signal ends; the
// last request is kept (under a lock: waits on several threads arm their
// timers together).
constexpr uint32_t LongWaitMs = 20000;
std::mutex g_requestedLock;
DDrVmeAlarm::Interval g_requested;
DDrVmeAlarm::Interval LastRequested()
{
    const std::lock_guard<std::mutex> lock(g_requestedLock);
    return g_requested;
}
DDrVmeAlarm::Interval Shorten(DDrVmeAlarm::Interval requested)
{
    {
        const std::lock_guard<std::mutex> lock(g_requestedLock);
        g_requested = requested;
    }
    if (requested.seconds * 1000 >= LongWaitMs) {
        return requested;
    }
    return {0, 2000};
}

// The node's calls, with the interrupt waits that have entered the node
// counted, and the interrupt levels switched on less those switched off.
class WaitCountingPort : public TestAlmaPort
{
public:
    using TestAlmaPort::TestAlmaPort;

    int Ioctl(int descriptor, unsigned long request, void* argument) override
    {
        if (request == AlmaNode::VmeIntrWait) {
            ++waits;
        }
        const int result = TestAlmaPort::Ioctl(descriptor, request, argument);
        if (request == AlmaNode::VmeIntControl && result == 0) {
            levelsOn += static_cast<const uint64_t*>(argument)[1] != 0 ? 1 : -1;
        }
        return result;
    }

    std::atomic<int> waits{0};
    std::atomic<int> levelsOn{0};
};

class DDrIOAlmaDeviceTest : public ::testing::Test
{
protected:
    DDrIOAlmaDeviceTest()
    {
        TestDeviceSink sink;
        const DDrVDID maker{DDrIOCtl::VendorId, DDrVDID::AnyDevice};
        driver.FindDevices(1, &maker, sink);
        DDrVmeAlarm::SetShaper(&Shorten);
    }
    ~DDrIOAlmaDeviceTest() override { DDrVmeAlarm::SetShaper(nullptr); }

    DDrStatus Request(int32_t index, uint32_t code, std::vector<uint32_t> in, void* out, uint32_t outBytes)
    {
        uint32_t returned = 0;
        return driver.DeviceControl(index, code, in.data(), static_cast<uint32_t>(4 * in.size()), out,
                                    outBytes, &returned);
    }

    uint32_t Wait(int32_t index, uint32_t milliseconds, DDrStatus* status = nullptr)
    {
        uint32_t word = 0;
        const DDrStatus answer = Request(index, IOCTL_PROCESS_WAITFOR, {milliseconds}, &word, 4);
        if (status != nullptr) {
            *status = answer;
        }
        return word;
    }

    TestVmeRig rig{{3, 4}, 0x8000, TestVmeRig::LargeMemoryWords};
    WaitCountingPort port{rig.node};
    AlmaDriver driver{port};
};

TEST_F(DDrIOAlmaDeviceTest, DmaReadsChoosePathAndModeAndSplitIntoChunks)
{
    struct Case
    {
        const char* what;
        uint32_t words;
        size_t byteOffset;
        std::vector<AlmaNode::DmaTransfer> transfers;
    };
    const std::vector<Case> cases{
        {"one word goes word by word", 1, 0, {}},
        {"an odd count goes word by word", 3, 0, {}},
        {"an unaligned buffer goes word by word", 4, 4, {}},
        {"a multiple of 4 words is a two-edge transfer", 8, 0, {{DataWindow, 32, 0x4600FF30}}},
        {"an even count is a 64-bit block transfer", 6, 0, {{DataWindow, 24, 0x4480FF30}}},
        {"chunks of at most 0x100000 words from the same address",
         0x100002,
         0,
         {{DataWindow, 0x400000, 0x4480FF30}, {DataWindow, 8, 0x4480FF30}}},
    };
    for (const Case& test : cases) {
        const size_t before = rig.node.DmaJournal().size();
        rig.modules[0]->ArmInterrupts(0x304);
        uint32_t pointer = 0;
        rig.modules[0]->WriteDirect(TestVmeRig::DataPort + 4, pointer);
        std::vector<uint64_t> storage(test.words / 2 + 2);
        auto* const out =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(storage.data()) + test.byteOffset);
        ASSERT_EQ(
            Request(0, IOCTL_READ_DMA, {TestVmeRig::DataPort, test.words}, out, 4 * test.words).GetCode(), 0)
            << test.what;
        const std::vector<AlmaNode::DmaTransfer> journal = rig.node.DmaJournal();
        ASSERT_EQ(journal.size() - before, test.transfers.size()) << test.what;
        for (size_t i = 0; i < test.transfers.size(); ++i) {
            EXPECT_EQ(journal[before + i].vmeAddress, test.transfers[i].vmeAddress) << test.what;
            EXPECT_EQ(journal[before + i].bytes, test.transfers[i].bytes) << test.what;
            EXPECT_EQ(journal[before + i].mode, test.transfers[i].mode) << test.what;
        }
        for (uint32_t i = 0; i < test.words; i += std::max(1u, test.words / 7)) {
            ASSERT_EQ(out[i], i) << test.what << ": the memory in order";
        }
    }
}

TEST_F(DDrIOAlmaDeviceTest, DmaWritesChooseTheirPathByAddressAndCount)
{
    struct Case
    {
        uint32_t address;
        uint32_t words;
        size_t transfers;
        uint32_t mode;
    };
    for (const Case& test : {Case{0x104, 4, 0, 0}, Case{0x100, 4, 1, 0x0600FF30},
                             Case{0x100, 2, 1, 0x0480FF30}, Case{0x100, 3, 1, 0x04B0FF30}}) {
        const size_t before = rig.node.DmaJournal().size();
        std::vector<uint64_t> storage(4);
        auto* const data = reinterpret_cast<uint32_t*>(storage.data());
        for (uint32_t i = 0; i < test.words; ++i) {
            data[i] = 0x50 + i;
        }
        uint32_t returned = 0;
        const std::vector<uint32_t> in{test.address, test.words};
        EXPECT_EQ(
            driver.DeviceControl(0, IOCTL_WRITE_DMA, in.data(), 8, data, 4 * test.words, &returned).GetCode(),
            0);
        const auto journal = rig.node.DmaJournal();
        ASSERT_EQ(journal.size() - before, test.transfers) << std::hex << test.address;
        if (test.transfers == 1) {
            EXPECT_EQ(journal.back().mode, test.mode);
        }
        uint32_t last = 0;
        rig.modules[0]->ReadDirect(test.address, last);
        EXPECT_EQ(last, 0x50 + test.words - 1) << "the module register took the words";
    }
}

TEST_F(DDrIOAlmaDeviceTest, AFailedDmaChunkFailsTheRead)
{
    rig.node.Refuse(AlmaNode::UserDma, 1);
    std::vector<uint64_t> storage(4);
    EXPECT_EQ(Request(0, IOCTL_READ_DMA, {TestVmeRig::DataPort, 8}, storage.data(), 32).GetCode(),
              MORVANE_ERROR_IO_VME_ACCESS);
    EXPECT_EQ(Request(0, IOCTL_READ_DMA, {TestVmeRig::DataPort, 8}, storage.data(), 32).GetCode(), 0);
}

// The failed chunk's report goes to a standard error that nobody reads any
// more: the host is not ended by SIGPIPE in the middle of the readout, and
// the read still answers its failure.
TEST_F(DDrIOAlmaDeviceTest, AFailedDmaChunkReportedToADeadStandardErrorDoesNotEndTheHost)
{
    rig.node.Refuse(AlmaNode::UserDma, 1);
    EXPECT_EQ(
        DeadStreamChild::Run(
            STDERR_FILENO,
            [this] {
                std::vector<uint64_t> storage(4);
                return Request(0, IOCTL_READ_DMA, {TestVmeRig::DataPort, 8}, storage.data(), 32).GetCode() ==
                               MORVANE_ERROR_IO_VME_ACCESS
                           ? 0
                           : 1;
            }),
        "exit code 0");
}

TEST_F(DDrIOAlmaDeviceTest, TheProcessingWaitEndsByItsInterruptOrItsOwnTimer)
{
    rig.modules[0]->SignalProcessingEnd();
    uint32_t word = Wait(0, 2500);
    EXPECT_EQ(word & 0x04008000, 0x04000000u) << "interrupt: cause set, no time-out";
    const DDrVmeAlarm::Interval requested = LastRequested();
    EXPECT_EQ(requested.seconds, 2);
    EXPECT_EQ(requested.microseconds, 500000);
    word = Wait(0, 10);
    EXPECT_EQ(word & 0x8000, 0x8000u) << "the timer ended the wait";
    uint32_t acknowledged = 0;
    rig.modules[0]->ReadDirect(0x304, acknowledged);
    EXPECT_EQ(acknowledged & 0x04000000, 0u);
    struct sigaction current
    {
    };
    sigaction(SIGALRM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << "the handler goes with the last wait";
    EXPECT_EQ(port.levelsOn.load(), 0) << "the level goes off with the last wait";
}

// A time-out of 0 asks for the state as it is: the bridge's timer would arm
// nothing for it, so a wait would last until an end that may never come.
TEST_F(DDrIOAlmaDeviceTest, AWaitOfNoTimeAnswersAtOnce)
{
    std::atomic<bool> ended{false};
    uint32_t word = 0;
    std::thread waiter([&] {
        word = Wait(0, 0);
        ended = true;
    });
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended.load() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool answered = ended.load();
    if (!answered) {
        // Only an end releases such a wait.
        rig.modules[0]->SignalProcessingEnd();
    }
    waiter.join();
    ASSERT_TRUE(answered) << "the wait of no time waited for an end";
    EXPECT_EQ(word & 0x04008000, 0x8000u) << "no end: a time-out";
    rig.modules[0]->SignalProcessingEnd();
    EXPECT_EQ(Wait(0, 0) & 0x04008000, 0x04000000u) << "an end that came before";
    EXPECT_EQ(port.levelsOn.load(), 0) << "the level goes off with the wait";
}

TEST_F(DDrIOAlmaDeviceTest, ConcurrentWaitsEndAsTheirOwn)
{
    uint32_t first = 0;
    std::thread waiter([&] { first = Wait(0, LongWaitMs); });
    const uint32_t second = Wait(1, 10);
    EXPECT_EQ(second & 0x8000, 0x8000u);
    rig.modules[0]->SignalProcessingEnd();
    waiter.join();
    EXPECT_EQ(first & 0x04008000, 0x04000000u) << "the other wait's timer did not end this one";
    EXPECT_EQ(port.levelsOn.load(), 0) << "the level goes off with the last wait";
}

// Both modules signal on the same vector, which wakes every wait of it:
// the first module's wait, woken by the second module's end, finds its own
// cause clear and waits on until its own module ends.
TEST_F(DDrIOAlmaDeviceTest, AnotherModulesInterruptLeavesTheWaitWaiting)
{
    uint32_t first = 0;
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        first = Wait(0, LongWaitMs);
        ended = true;
    });
    while (port.waits.load() < 1) {
        std::this_thread::yield();
    }
    rig.modules[1]->SignalProcessingEnd();
    const uint32_t second = Wait(1, LongWaitMs);
    EXPECT_EQ(second & 0x04008000, 0x04000000u);
    // The second module's wait was the second to enter the node; the first
    // module's wait, woken with it, either waits again or has ended.
    while (port.waits.load() < 3 && !ended.load()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(ended.load());
    rig.modules[0]->SignalProcessingEnd();
    waiter.join();
    EXPECT_EQ(first & 0x04008000, 0x04000000u) << "ended by its own module, not by the other's";
}

// The first module ends while only the second module's wait runs: the
// interrupt wakes that wait alone, which finds its own cause clear and
// waits on. A wait for the first module begun after its end finds the end
// there and ends at once, though no interrupt comes for it any more.
TEST_F(DDrIOAlmaDeviceTest, AnEndBeforeTheWaitIsNotLostToAnotherModulesWait)
{
    struct sigaction release
    {
    };
    struct sigaction previous
    {
    };
    release.sa_handler = [](int) {};
    sigemptyset(&release.sa_mask);
    sigaction(SIGUSR1, &release, &previous);
    // An earlier cycle of the first module left its interrupt enabled.
    rig.modules[0]->SignalProcessingEnd();
    ASSERT_EQ(Wait(0, 10) & 0x04008000, 0x04000000u);
    const int entered = port.waits.load();
    uint32_t second = 0;
    std::thread other([&] { second = Wait(1, LongWaitMs); });
    while (port.waits.load() < entered + 1) {
        std::this_thread::yield();
    }
    rig.modules[0]->SignalProcessingEnd();
    while (port.waits.load() < entered + 2) {
        std::this_thread::yield();
    }
    uint32_t first = 0;
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        first = Wait(0, LongWaitMs);
        ended = true;
    });
    // A wait that missed the end would wait for ever: a signal ends it.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended.load() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool endedByItself = ended.load();
    while (!ended.load()) {
        pthread_kill(waiter.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter.join();
    rig.modules[1]->SignalProcessingEnd();
    other.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(endedByItself) << "the end that came first did not end the wait";
    EXPECT_EQ(first & 0x04008000, 0x04000000u);
    EXPECT_EQ(second & 0x04008000, 0x04000000u) << "the second module's wait ended by its own end";
}

TEST_F(DDrIOAlmaDeviceTest, ARefusedInterruptIsAHardwareFailure)
{
    rig.node.Refuse(AlmaNode::VmeIntrSet, 1);
    DDrStatus status;
    Wait(0, 10, &status);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_HW_FAILURE);
}

// A wait whose interrupt level the bridge would not enable could never be
// woken by its module (without a time-out it would wait for ever): it
// answers as a refused interrupt does, at once, and leaves the level to the
// next wait, which enables it and ends by the module's interrupt.
TEST_F(DDrIOAlmaDeviceTest, AWaitWhoseLevelIsRefusedIsAHardwareFailure)
{
    rig.modules[0]->SignalProcessingEnd();
    rig.node.Refuse(AlmaNode::VmeIntControl, 1);
    DDrStatus status;
    const uint32_t refused = Wait(0, 10, &status);
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_HW_FAILURE) << "status word " << std::hex << refused;
    EXPECT_EQ(Wait(0, 1000, &status) & 0x04008000, 0x04000000u) << "the module's end ends the next wait";
    EXPECT_EQ(status.GetCode(), 0);
}

// A wait the bridge refuses answers no status word: the returned length
// says so, or the caller's word would pass for the module's answer.
TEST_F(DDrIOAlmaDeviceTest, ARefusedWaitAnswersNoWord)
{
    struct Case
    {
        const char* what;
        uint32_t refused;
    };
    for (const Case& test :
         {Case{"interrupt vector", AlmaNode::VmeIntrSet}, Case{"interrupt level", AlmaNode::VmeIntControl}}) {
        rig.node.Refuse(test.refused, 1);
        const std::vector<uint32_t> in{10};
        uint32_t word = 0xA5A5A5A5;
        uint32_t returned = 0;
        EXPECT_EQ(driver.DeviceControl(0, IOCTL_PROCESS_WAITFOR, in.data(), 4, &word, 4, &returned).GetCode(),
                  MORVANE_ERROR_HW_FAILURE)
            << test.what;
        EXPECT_EQ(returned, 0u) << test.what;
        EXPECT_EQ(word, 0xA5A5A5A5u) << test.what;
    }
    EXPECT_EQ(port.levelsOn.load(), 0) << "no level is left on";
}

// The bridge may end a wait with an error of its own or a signal may end
// it: when the module had ended all the same, the wait's acknowledge clears
// that end, so the wait answers it; without an end it is a time-out.
TEST_F(DDrIOAlmaDeviceTest, AWaitTheBridgeEndsAnswersTheEndItsModuleShows)
{
    for (const int error : {EIO, EINTR}) {
        rig.modules[0]->SignalProcessingEnd();
        rig.node.Refuse(AlmaNode::VmeIntrWait, 1, error);
        DDrStatus status;
        EXPECT_EQ(Wait(0, 1000, &status) & 0x04008000, 0x04000000u) << error;
        EXPECT_EQ(status.GetCode(), 0) << error;
        rig.node.Refuse(AlmaNode::VmeIntrWait, 1, error);
        EXPECT_EQ(Wait(0, 1000, &status) & 0x04008000, 0x8000u) << error << ": no end, a time-out";
        EXPECT_EQ(status.GetCode(), 0) << error;
    }
}

namespace host_signal {

std::atomic<int> g_served{0};
void CountServed(int /*signal*/)
{
    ++g_served;
}

} // namespace host_signal

// A signal of the host's own that reaches the waiting thread (the end of a
// program it started, an alarm of its own), served by a handler that does
// not restart calls, says nothing of the module: the wait goes on for the
// time left and ends by the module's end, not as a time-out.
TEST_F(DDrIOAlmaDeviceTest, AHostsSignalDoesNotCutATimedWaitShort)
{
    DDrVmeAlarm::SetShaper(nullptr);
    for (const int signal : {SIGCHLD, SIGALRM}) {
        struct sigaction host
        {
        };
        struct sigaction previous
        {
        };
        host.sa_handler = &host_signal::CountServed;
        sigemptyset(&host.sa_mask);
        sigaction(signal, &host, &previous);
        host_signal::g_served = 0;
        const int entered = port.waits.load();
        std::atomic<bool> ended{false};
        uint32_t word = 0;
        std::thread waiter([&] {
            word = Wait(0, 10000);
            ended = true;
        });
        // Sent until one has ended the bridge's wait in its poll.
        while (port.waits.load() < entered + 2 && !ended.load()) {
            pthread_kill(waiter.native_handle(), signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        rig.modules[0]->SignalProcessingEnd();
        waiter.join();
        sigaction(signal, &previous, nullptr);
        EXPECT_EQ(word & 0x04008000, 0x04000000u) << strsignal(signal) << ": ended by the module, in time";
        EXPECT_GT(host_signal::g_served.load(), 0) << strsignal(signal) << ": the host's handler ran";
        // An end a cut wait left on the module is not the next case's.
        Wait(0, 1);
    }
}

namespace held_back_alarm {

// A thread that holds SIGALRM back, as a host that serves its signals in a
// thread of its own makes every other thread, and how its processing wait
// leaves it. Each scenario runs in a child: a wait that cannot end would
// hold the test program for ever.
class AlarmHeldBack
{
public:
    static sigset_t Alarm()
    {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        return alarm;
    }
    static void HoldBack()
    {
        const sigset_t alarm = Alarm();
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    }
    static bool StillHeldBack()
    {
        sigset_t current;
        pthread_sigmask(SIG_BLOCK, nullptr, &current);
        return sigismember(&current, SIGALRM) == 1;
    }
    static bool Pending()
    {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGALRM) == 1;
    }
    // Whether the thread sleeps in the kernel (its wait's poll).
    static bool Sleeping(pid_t thread)
    {
        std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t name = line.rfind(')');
        return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
    }
};

// Child exit codes of the scenarios below.
constexpr int WaitNeverEnded = 2;
constexpr int NotATimeOut = 3;
constexpr int MaskChanged = 4;
constexpr int AlarmLeftPending = 5;

std::atomic<int> g_hostAlarms{0};
void CountHostAlarm(int /*signal*/)
{
    ++g_hostAlarms;
}

} // namespace held_back_alarm

using held_back_alarm::AlarmHeldBack;

// A thread that holds the signal back is not left waiting for an interrupt
// that never comes: the wait ends by its own timer as in any thread, and
// leaves the thread's mask as it was, with no signal of its timer pending.
TEST_F(DDrIOAlmaDeviceTest, AWaitInAThreadThatHoldsTheAlarmBackEndsByItsTimer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scenario = [this] {
        std::atomic<int> outcome{-1};
        std::thread waiter([&] {
            AlarmHeldBack::HoldBack();
            const uint32_t word = Wait(0, 10);
            if ((word & 0x8000) == 0) {
                outcome = held_back_alarm::NotATimeOut;
            } else if (!AlarmHeldBack::StillHeldBack()) {
                outcome = held_back_alarm::MaskChanged;
            } else {
                outcome = AlarmHeldBack::Pending() ? held_back_alarm::AlarmLeftPending : 0;
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (outcome.load() < 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (outcome.load() < 0) {
            std::_Exit(held_back_alarm::WaitNeverEnded);
        }
        waiter.join();
        std::_Exit(outcome.load());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// The host's own alarms that reach such a thread while its wait lets the
// signal through are not served there and do not end the wait, which goes
// on to its own timer: each is sent again as the host sent it, the one sent
// to the process reaching the thread of the process that takes the signal,
// the one aimed at the waiting thread staying pending for it.
TEST_F(DDrIOAlmaDeviceTest, TheHostsAlarmsThatAWaitingThreadHoldsBackGoOnAsTheHostSentThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto scenario = [this] {
        using namespace held_back_alarm;
        DDrVmeAlarm::SetShaper([](DDrVmeAlarm::Interval) { return DDrVmeAlarm::Interval{0, 300000}; });
        struct sigaction host
        {
        };
        host.sa_handler = &CountHostAlarm;
        sigemptyset(&host.sa_mask);
        sigaction(SIGALRM, &host, nullptr);
        // Only the waiting thread lets the signal through while it waits.
        AlarmHeldBack::HoldBack();
        std::atomic<pid_t> thread{0};
        std::atomic<int> stage{0};
        std::atomic<int> outcome{-1};
        std::thread waiter([&] {
            AlarmHeldBack::HoldBack();
            thread = gettid();
            const uint32_t word = Wait(0, 10);
            if ((word & 0x8000) == 0 || port.waits.load() < 2 || g_hostAlarms.load() != 0) {
                outcome = NotATimeOut;
                return;
            }
            if (!AlarmHeldBack::StillHeldBack()) {
                outcome = MaskChanged;
                return;
            }
            stage = 1;
            while (stage.load() != 2) {
                std::this_thread::yield();
            }
            const sigset_t alarm = AlarmHeldBack::Alarm();
            const timespec now{};
            const bool aimedHere = AlarmHeldBack::Pending() && sigtimedwait(&alarm, nullptr, &now) == SIGALRM;
            outcome = aimedHere && !AlarmHeldBack::Pending() ? 0 : AlarmLeftPending;
        });
        while (port.waits.load() < 1 || thread.load() == 0 || !AlarmHeldBack::Sleeping(thread.load())) {
            std::this_thread::yield();
        }
        pthread_kill(waiter.native_handle(), SIGALRM);
        kill(getpid(), SIGALRM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (outcome.load() < 0 && stage.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (outcome.load() < 0 && stage.load() == 0) {
            std::_Exit(WaitNeverEnded);
        }
        if (stage.load() == 1) {
            // The one sent to the process waits for a thread that takes it.
            const sigset_t alarm = AlarmHeldBack::Alarm();
            pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
            if (g_hostAlarms.load() != 1) {
                std::_Exit(AlarmLeftPending + 1);
            }
            stage = 2;
        }
        waiter.join();
        std::_Exit(outcome.load());
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DDrIOAlmaDeviceTest, ConfigurationSpaceTravelsByteReversed)
{
    uint32_t word = 0;
    DDrIOAlmaLibrary& library = *driver.GetLibrary();
    EXPECT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), 0);
    EXPECT_EQ(word, 0x014810E3u);
    EXPECT_EQ(library.WriteCrcsr32(3, 0x7F300, 0x12345678), 0);
    EXPECT_EQ(rig.crate.Slot(3)->Register(0x7F300), 0x12345678u);
    EXPECT_EQ(driver.FindDevice(0)->ReadReg32(0, 0x14, &word), 0) << "type 0 with the device's select";
    EXPECT_EQ(library.ReadCrcsr32(3, 0x80000, &word), MORVANE_ERROR_IO_VME_ACCESS) << "past the slot";
    rig.node.Refuse(AlmaNode::VmeChannelAlloc, 1);
    EXPECT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), MORVANE_ERROR_IO_VME_CONFIG);
    rig.node.Refuse(AlmaNode::MmapRequest, 1);
    EXPECT_EQ(library.ReadConfig32(19, 0, &word), MORVANE_ERROR_IO_VME_ACCESS);
    EXPECT_EQ(library.MmapConfig(31, nullptr), MORVANE_ERROR_IO_VME_ACCESS) << "select beyond the channel";
}

// The bridge has few channels and every unmap frees its own: a mapping the
// node refuses, or one past its channel, leaves no channel allocated behind
// it, and the next access allocates its channel again.
TEST_F(DDrIOAlmaDeviceTest, ARefusedMappingLeavesNoChannelBehind)
{
    DDrIOAlmaLibrary& library = *driver.GetLibrary();
    const size_t scanned = rig.node.Channels();
    struct Case
    {
        const char* name;
        std::function<int32_t()> access;
        bool refuse;
    };
    uint32_t word = 0;
    const Case cases[] = {
        {"CR/CSR word", [&] { return library.ReadCrcsr32(3, 0x7F600, &word); }, true},
        {"configuration word", [&] { return library.WriteConfig32(18, 0x40, 1); }, true},
        {"configuration window", [&] { return library.MmapConfig(18, nullptr); }, true},
        {"CR/CSR window", [&] { return library.MmapCrcsr(3, nullptr); }, true},
        {"configuration window past the channel", [&] { return library.MmapConfig(31, nullptr); }, false}};
    for (const Case& test : cases) {
        if (test.refuse) {
            rig.node.Refuse(AlmaNode::MmapRequest, 1);
        }
        EXPECT_EQ(test.access(), MORVANE_ERROR_IO_VME_ACCESS) << test.name;
        EXPECT_EQ(rig.node.Channels(), scanned) << test.name;
    }
    EXPECT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), 0);
    EXPECT_EQ(word, 0x014810E3u);
}

// A channel whose free the node refuses is still allocated on the bridge:
// the next access maps it again and its unmap frees it. Forgotten, each
// refused free held one of the bridge's few channels for good, and once
// they were all held every access failed.
TEST_F(DDrIOAlmaDeviceTest, ARefusedFreeLeavesNoChannelBehind)
{
    DDrIOAlmaLibrary& library = *driver.GetLibrary();
    const size_t scanned = rig.node.Channels();
    uint32_t word = 0;
    for (uint32_t round = 0; round <= AlmaNode::MaxChannels; ++round) {
        rig.node.Refuse(AlmaNode::VmeChannelFree, 1);
        ASSERT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), 0) << "round " << round;
        EXPECT_EQ(word, 0x014810E3u) << "round " << round;
        EXPECT_LE(rig.node.Channels(), scanned + 1) << "round " << round;
    }
    EXPECT_EQ(library.WriteConfig32(18, 0x40, 1), 0);
    EXPECT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), 0);
    EXPECT_EQ(rig.node.Channels(), scanned);
    // A kept channel that another user of the bridge freed meanwhile is given
    // up: the access that finds it gone fails, and the next one allocates
    // its channel again.
    rig.node.Refuse(AlmaNode::VmeChannelFree, 1);
    ASSERT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), 0);
    DDrAlmaNode other(rig.port);
    ASSERT_TRUE(other.Open());
    std::array<uint8_t, DDrAlmaNode::MaxChannels * DDrAlmaNode::ChannelEntryBytes> table{};
    ASSERT_EQ(other.VmeChannelGetMem(table.data()), 0);
    for (size_t entry = 0; entry < table.size(); entry += DDrAlmaNode::ChannelEntryBytes) {
        if (std::strcmp(reinterpret_cast<const char*>(&table[entry + DDrAlmaNode::ChannelNameOffset]),
                        "CR/CSR") == 0) {
            EXPECT_EQ(
                other.VmeChannelFree(DDrIOWire::Load32(&table[entry + DDrAlmaNode::ChannelHandleOffset])), 0);
        }
    }
    EXPECT_NE(library.ReadCrcsr32(3, 0x7F600, &word), 0);
    EXPECT_EQ(library.ReadCrcsr32(3, 0x7F600, &word), 0);
    EXPECT_EQ(rig.node.Channels(), scanned);
}

// Configuration words travel through a window the bridge maps for each
// word; when it cannot, the list ends with the bridge's status instead of
// answering a word it never read, or a write that never reached the module.
TEST_F(DDrIOAlmaDeviceTest, AFailedConfigurationAccessEndsItsListWithTheBridgesStatus)
{
    struct Case
    {
        const char* name;
        uint32_t refused;
        int32_t status;
    };
    const Case cases[] = {{"mapping", AlmaNode::MmapRequest, MORVANE_ERROR_IO_VME_ACCESS},
                          {"channel", AlmaNode::VmeChannelAlloc, MORVANE_ERROR_IO_VME_CONFIG}};
    for (const Case& test : cases) {
        std::vector<uint32_t> results(2, 0xA5A5A5A5);
        rig.node.Refuse(test.refused, 1);
        EXPECT_EQ(Request(0, IOCTL_READ_WRITE, {2, 2, DDR_READ_CONFIG | 0x0, 0, DDR_READ_IFACE | 0x68, 0},
                          results.data(), 8)
                      .GetCode(),
                  test.status)
            << test.name;
        EXPECT_EQ(results[1], 0xA5A5A5A5u) << test.name << ": the list ended at the failed word";
        rig.node.Refuse(test.refused, 1);
        EXPECT_EQ(Request(0, IOCTL_READ_WRITE, {1, 0, DDR_WRITE_CONFIG | 0x40, 0x1234}, nullptr, 0).GetCode(),
                  test.status)
            << test.name;
    }
    EXPECT_EQ(Request(0, IOCTL_READ_WRITE, {1, 0, DDR_WRITE_CONFIG | 0x40, 0x1234}, nullptr, 0).GetCode(), 0)
        << "the next list reaches the bridge again";
}

TEST_F(DDrIOAlmaDeviceTest, ConfigurationAccessesOfTwoThreadsKeepTheirWindows)
{
    // Configuration cycles reach slot 3's module again.
    rig.crate.Slot(3)->StoreCrcsr(0x7F3EC, 0xFFFFFF00);
    rig.crate.Slot(3)->StoreCrcsr(0x7F3F8, 0x29000080);
    DDrIOAlmaLibrary& library = *driver.GetLibrary();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Select 18 reaches the module, select 19 nothing: a word read through
    // the other thread's window shows.
    for (const int32_t select : {18, 19}) {
        threads.emplace_back([&, select] {
            const uint32_t expected = select == 18 ? 0x00014D56u : 0xFFFFFFFFu;
            for (int i = 0; i < 300; ++i) {
                uint32_t word = 0;
                if (library.ReadConfig32(select, 0, &word) != 0 || word != expected) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
