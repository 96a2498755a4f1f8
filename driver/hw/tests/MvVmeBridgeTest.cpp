#include "DDrAlmaNode.h"
#include "DDrIOAlmaLibrary.h"
#include "DDrVmeAlarm.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "MvVmeBridge.h"
#include "TestVmeRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using vmemodel::AlmaNode;

constexpr uint32_t Registers = 0xCFF00000;
constexpr uint32_t Data = 0xCF000000;

DDrVmeAlarm::Interval g_armed;
DDrVmeAlarm::Interval ShortAlarm(DDrVmeAlarm::Interval requested)
{
    g_armed = requested;
    return {0, 2000};
}

// What the faked SBS adapter library was asked.
std::vector<std::string> g_sbsCalls;
char* FakeGenName(ViInt32 unit, ViInt32 device, char* name, ViUInt32 size)
{
    g_sbsCalls.push_back("gen_name " + std::to_string(unit) + " " + std::to_string(device) + " " +
                         std::to_string(size));
    std::strncpy(name, "/dev/btp0", size);
    return name;
}
ViInt32 FakeOpen(void** handle, const char* name, ViInt32 access)
{
    g_sbsCalls.push_back(std::string("open ") + name + " " + std::to_string(access));
    static int adapter;
    *handle = &adapter;
    return 0;
}
ViInt32 FakeClose(void* /*handle*/)
{
    g_sbsCalls.emplace_back("close");
    return 0;
}
ViInt32 FakeClrErr(void* /*handle*/)
{
    g_sbsCalls.push_back("clrerr");
    return 0;
}
// The call of set_info, counted from 1, that fails; 0 for none.
int g_setInfoFailsAt = 0;
ViInt32 FakeSetInfo(void* /*handle*/, ViInt32 parameter, ViUInt32 value)
{
    g_sbsCalls.push_back("set_info " + std::to_string(parameter) + " " + std::to_string(value));
    return g_setInfoFailsAt > 0 && --g_setInfoFailsAt == 0 ? 1 : 0;
}
ViInt32 FakeMmap(void* /*handle*/, void** window, ViUInt32 offset, ViUInt32 length, ViInt32 access,
                 ViInt32 swap)
{
    g_sbsCalls.push_back("mmap " + std::to_string(offset) + " " + std::to_string(length) + " " +
                         std::to_string(access) + " " + std::to_string(swap));
    static uint32_t window32;
    *window = &window32;
    return 0;
}

} // namespace

class MvVmeBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DDrAlmaNode::SetProcessPort(&rig.port);
        DDrVmeAlarm::SetShaper(&ShortAlarm);
        ASSERT_EQ(io_alma_init(), 0);
    }
    void TearDown() override
    {
        io_alma_term();
        DDrVmeAlarm::SetShaper(nullptr);
        DDrAlmaNode::SetProcessPort(nullptr);
    }

    // The bridge functions alone make slot 3's module reachable: its PCI
    // device's regions at Registers and Data, and the device window mapped.
    uint8_t* SetUpModule()
    {
        void* crcsr = nullptr;
        void* config = nullptr;
        void* device = nullptr;
        EXPECT_EQ(io_alma_alloc_crcsr(), 0);
        EXPECT_EQ(io_alma_mmap_crcsr(3, &crcsr), 0);
        io_tundra_init_pciconfig(crcsr, 0);
        EXPECT_EQ(io_alma_alloc_pciconfig(), 0);
        EXPECT_EQ(io_alma_mmap_pciconfig(18, &config), 0);
        EXPECT_EQ(swap_bytes_reg32(io_vme_read32(config)) & 0xFFFF, 0x4D56u)
            << "the identity comes big-endian";
        io_tundra_pciconfig_init_altera(config, Registers, Data);
        io_alma_unmap_pciconfig(config);
        io_tundra_init(crcsr, Registers, Data, 0xCFFF0000);
        io_tundra_clear_pciconfig(crcsr);
        io_alma_unmap_crcsr(crcsr);
        EXPECT_EQ(io_alma_alloc_device(0xCF000000), 0);
        EXPECT_EQ(io_alma_mmap_device(Registers, &device), 0);
        return static_cast<uint8_t*>(device);
    }

    TestVmeRig rig{{3}, 0x8000, TestVmeRig::LargeMemoryWords};
};

TEST_F(MvVmeBridgeTest, TheNodeOpensOnceAndIsMissedWhenAbsent)
{
    EXPECT_EQ(alma_vme_init(), 0);
    EXPECT_EQ(rig.node.OpenDescriptors(), 1u);
    EXPECT_EQ(io_alma_term(), 0);
    EXPECT_EQ(rig.node.OpenDescriptors(), 0u);
    rig.node.SetPresent(false);
    EXPECT_EQ(io_alma_init(), 1);
    EXPECT_EQ(io_alma_alloc_crcsr(), 1) << "requests fail without the node";
    void* window = nullptr;
    EXPECT_EQ(io_alma_mmap_crcsr(3, &window), 1);
}

// The host program starts other programs (a script, a viewer) while the
// bridge is open: none of them gets the bridge's node, through which it
// would reach every module of the crate without having opened anything, and
// which would keep the bridge's file open after this process closed it.
TEST_F(MvVmeBridgeTest, AProgramStartedWhileTheBridgeIsOpenGetsNoDescriptorOfIt)
{
    EXPECT_EQ(rig.node.OpenDescriptors(), 1u) << "the exported functions' node";
    EXPECT_EQ(rig.node.DescriptorsKeptAtExec(), 0u) << "the exported functions' node";
    {
        const DDrIOAlmaLibrary library(rig.port);
        ASSERT_TRUE(library.IsValid());
        EXPECT_EQ(rig.node.OpenDescriptors(), 2u) << "and the device layer's";
        EXPECT_EQ(rig.node.DescriptorsKeptAtExec(), 0u) << "the device layer's node";
    }
    EXPECT_EQ(rig.node.OpenDescriptors(), 1u);
}

TEST_F(MvVmeBridgeTest, TheBridgeFunctionsAloneSetUpAndReadAModule)
{
    uint8_t* const device = SetUpModule();
    ASSERT_NE(device, nullptr);
    vmemodel::Tsi148Slot& slot = *rig.crate.Slot(3);
    struct Word
    {
        uint32_t offset;
        uint32_t value;
    };
    for (const Word& word :
         {Word{0x7F3E4, 0}, Word{0x7F3EC, 0xFFFFFF}, Word{0x7F3F8, 0x00000029}, Word{0x7F240, 0x0720001F},
          Word{0x7F410, 0xCFFF0000}, Word{0x7F414, 0xA9}, Word{0x7F41C, Registers + 0x8100},
          Word{0x7F420, 0x80}, Word{0x7F304, Registers}, Word{0x7F30C, Registers + 0x81FF},
          Word{0x7F318, 0x80000025}, Word{0x7F324, Data}, Word{0x7F32C, Data + 0xFFFFF},
          Word{0x7F338, 0x800707A5}, Word{0x7F004, 0x1FF}, Word{0x7F010, 0xCE07F000}, Word{0x7F014, 0}}) {
        EXPECT_EQ(slot.Register(word.offset), word.value) << std::hex << word.offset;
    }
    EXPECT_EQ(slot.Module().BaseAddress(0), Registers + 0x8000);
    EXPECT_EQ(slot.Module().BaseAddress(1), Registers);
    EXPECT_EQ(slot.Module().BaseAddress(2), Registers + 0x8100);
    EXPECT_EQ(slot.Module().BaseAddress(3), Data);
    slot.Module().WriteDirect(0x40, 0xC0FFEE);
    EXPECT_EQ(io_vme_read32(device + 0x40), 0xC0FFEEu);
    io_vme_write32(device + 0x8000 + 0xD8, TestVmeRig::DataPort);
    std::vector<uint32_t> words(0x40001);
    EXPECT_EQ(io_alma_dma_read(Data, words.data(), 0x40001), 0);
    EXPECT_EQ(words[0x40000], 0x40000u);
    const auto journal = rig.node.DmaJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].bytes, 0x100000u);
    EXPECT_EQ(journal[1].bytes, 4u);
    EXPECT_EQ(journal[1].vmeAddress, Data) << "the VME address stays";
    EXPECT_EQ(journal[1].mode, 0x4600FF30u);
    rig.node.Refuse(AlmaNode::UserDma, 1);
    EXPECT_EQ(io_alma_dma_read(Data, words.data(), 0x40001), -1) << "the failed chunk's result";
    EXPECT_EQ(io_alma_dma_write(Data, nullptr, 1), -1);
    EXPECT_EQ(alma_user_dma(Data, words.data(), 0, 0x0600FF30), 0) << "an empty transfer moves nothing";
    EXPECT_EQ(io_alma_unmap_device(device), 0);
    EXPECT_EQ(io_alma_free_device(), 0);
    EXPECT_EQ(io_alma_free_crcsr(), 0);
    EXPECT_EQ(io_alma_free_pciconfig(), 0);
    EXPECT_EQ(rig.node.Channels(), 0u);
}

TEST_F(MvVmeBridgeTest, AnExistingDeviceChannelIsUsedAndLeftAllocated)
{
    ASSERT_GT(alma_vme_channel_alloc("Device", 0xCF000000, 0x1000000, 0x04900000), 0);
    const uint32_t allocations = rig.node.Allocations();
    EXPECT_EQ(io_alma_alloc_device(0xCF000000), 0);
    EXPECT_EQ(rig.node.Allocations(), allocations);
    EXPECT_EQ(io_alma_free_device(), 0);
    EXPECT_EQ(rig.node.Channels(), 1u) << "not ours to free";
    void* window = nullptr;
    EXPECT_EQ(io_alma_mmap_device(0xCE000000, &window), 1) << "below the channel's base";
    EXPECT_EQ(io_alma_mmap_device(0xCFFF8000, &window), 1) << "past the channel";
    EXPECT_EQ(io_alma_mmap_device(0xCFF00000, nullptr), -1);
    ViInt32 channels = 0;
    EXPECT_EQ(alma_vme_channel_getnb(&channels, nullptr), 0);
    EXPECT_EQ(channels, 1);
}

// Opening the node again after a close makes a new node object: out of
// memory it is a node that cannot be opened, not an exception out to a C
// caller, and the next opening goes on.
TEST_F(MvVmeBridgeTest, AnOpeningOutOfMemoryIsRefusedAndTheNextOneOpens)
{
    for (ViInt32 (*init)() : {&alma_vme_init, &io_alma_init}) {
        ASSERT_EQ(io_alma_term(), 0);
        {
            const failing_allocations::FailingAllocations failing(1);
            EXPECT_EQ(init(), 1);
        }
        EXPECT_EQ(rig.node.OpenDescriptors(), 0u);
        EXPECT_EQ(init(), 0);
        EXPECT_EQ(rig.node.OpenDescriptors(), 1u);
    }
}

// A second allocation at the same address finds the channel the first one
// made: it stays this library's to free, or it holds one of the bridge's
// few channels after the free.
TEST_F(MvVmeBridgeTest, AChannelAllocatedHereAndFoundAgainIsFreed)
{
    ASSERT_EQ(io_alma_alloc_device(Data), 0);
    const uint32_t allocations = rig.node.Allocations();
    ASSERT_EQ(io_alma_alloc_device(Data), 0);
    EXPECT_EQ(rig.node.Allocations(), allocations) << "the channel is used again";
    void* window = nullptr;
    ASSERT_EQ(io_alma_mmap_device(Registers, &window), 0);
    EXPECT_EQ(io_alma_unmap_device(window), 0);
    EXPECT_EQ(io_alma_free_device(), 0);
    EXPECT_EQ(rig.node.Channels(), 0u);
}

// An allocation at another address that the bridge refuses leaves the
// channel made here known as this library's: forgotten, the free would take
// it for another's and leave it holding one of the bridge's eight channels.
TEST_F(MvVmeBridgeTest, ARefusedAllocationElsewhereKeepsTheChannelAllocatedHere)
{
    ASSERT_EQ(io_alma_alloc_device(Data), 0);
    rig.node.Refuse(AlmaNode::VmeChannelAlloc, 1);
    EXPECT_EQ(io_alma_alloc_device(0xC0000000), 1);
    void* window = nullptr;
    EXPECT_EQ(io_alma_mmap_device(Registers, &window), 0) << "still mapped through it";
    EXPECT_EQ(io_alma_unmap_device(window), 0);
    EXPECT_EQ(io_alma_free_device(), 0);
    EXPECT_EQ(rig.node.Channels(), 0u);
}

// A channel whose free the bridge refused is still allocated there: it stays
// known, so that the next allocation takes it again and its free gives it
// back, instead of holding one of the bridge's eight channels for good.
TEST_F(MvVmeBridgeTest, AChannelWhoseFreeTheBridgeRefusedIsFreedLater)
{
    struct Case
    {
        const char* name;
        ViInt32 (*alloc)();
        ViInt32 (*free)();
    };
    const Case cases[] = {
        {"CR/CSR", &io_alma_alloc_crcsr, &io_alma_free_crcsr},
        {"configuration", &io_alma_alloc_pciconfig, &io_alma_free_pciconfig},
        {"device", [] { return io_alma_alloc_device(Data); }, &io_alma_free_device},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.alloc(), 0) << c.name;
        rig.node.Refuse(AlmaNode::VmeChannelFree, 1);
        c.free();
        EXPECT_EQ(rig.node.Channels(), 1u) << c.name;
        EXPECT_EQ(c.alloc(), 0) << c.name;
        EXPECT_EQ(c.free(), 0) << c.name;
        EXPECT_EQ(rig.node.Channels(), 0u) << c.name;
    }
    ASSERT_EQ(io_alma_alloc_crcsr(), 0);
    rig.node.Refuse(AlmaNode::VmeChannelFree, 1);
    EXPECT_NE(io_alma_free_crcsr(), 0);
    EXPECT_EQ(io_alma_free_crcsr(), 0) << "the refused free tried again";
    EXPECT_EQ(rig.node.Channels(), 0u);
}

// Handles the bridge never gave, gave back, or gave on a node closed since:
// each request is refused at once (no wait blocks), and no output is
// written.
TEST_F(MvVmeBridgeTest, StaleOrClosedHandlesAreRefusedAndWriteNothing)
{
    SetUpModule();
    const ViInt32 interrupt = alma_vme_intr_set(0x10);
    ASSERT_GE(interrupt, 0);
    ASSERT_EQ(alma_vme_intr_clr(interrupt), 0);
    EXPECT_EQ(alma_vme_intr_clr(interrupt), -1) << "cleared already";
    EXPECT_EQ(alma_vme_intr_wait(interrupt), -1) << "cleared already";
    EXPECT_EQ(alma_vme_intr_wait(-1), -1);
    EXPECT_EQ(alma_vme_channel_free(0x7FFF0000), -1) << "never allocated";
    EXPECT_EQ(io_alma_free_crcsr(), 0);
    EXPECT_EQ(io_alma_free_crcsr(), -1) << "freed already";
    EXPECT_EQ(io_alma_free_pciconfig(), 0);
    EXPECT_EQ(io_alma_free_device(), 0);
    void* const untouched = reinterpret_cast<void*>(uintptr_t{0x5A5A5A5A});
    void* window = untouched;
    EXPECT_EQ(io_alma_mmap_crcsr(3, &window), 1);
    EXPECT_EQ(io_alma_mmap_pciconfig(18, &window), 1);
    EXPECT_EQ(io_alma_mmap_device(Registers, &window), 1);
    EXPECT_EQ(window, untouched);
    EXPECT_EQ(rig.node.Channels(), 0u);

    ASSERT_EQ(io_alma_alloc_crcsr(), 0);
    ASSERT_EQ(io_alma_alloc_device(Data), 0);
    ASSERT_EQ(io_alma_term(), 0);
    ViInt32 channels = 0x5A5A;
    ViInt32 second = 0x5A5A;
    EXPECT_EQ(alma_vme_channel_getnb(&channels, &second), -1);
    EXPECT_EQ(channels, 0x5A5A);
    EXPECT_EQ(second, 0x5A5A);
    std::vector<uint8_t> table(8 * 36, 0x5A);
    EXPECT_EQ(alma_vme_channel_getmem(table.data()), -1);
    EXPECT_EQ(table, std::vector<uint8_t>(8 * 36, 0x5A));
    EXPECT_EQ(alma_vme_intr_set(0x10), -1);
    EXPECT_EQ(alma_vme_intr_wait(interrupt), -1);
    EXPECT_EQ(alma_vme_channel_free(0), -1);
    EXPECT_EQ(alma_pci_channel_free(0), -1);
    EXPECT_EQ(alma_mmap(0, 4096), nullptr);
    EXPECT_EQ(io_alma_mmap_crcsr(3, &window), 1) << "the handle went with the node";
    EXPECT_EQ(io_alma_mmap_device(Registers, &window), 1);
    EXPECT_EQ(window, untouched);
    EXPECT_EQ(io_alma_intr_wait(0x10, 1), UD_ERROR_VME_INTERRUPT_FAILURE);
    EXPECT_EQ(io_alma_intr_enable(2), UD_ERROR_VME_INTERRUPT_FAILURE);
    std::vector<uint32_t> words(4, 0x5A5A5A5A);
    EXPECT_EQ(io_alma_dma_read(Data, words.data(), 4), -1);
    EXPECT_EQ(words, std::vector<uint32_t>(4, 0x5A5A5A5A));
    EXPECT_EQ(io_alma_free_crcsr(), -1);
    EXPECT_EQ(io_alma_free_device(), 0);
    EXPECT_EQ(rig.node.Channels(), 2u) << "a closed node frees nothing";
}

TEST_F(MvVmeBridgeTest, InterruptWaitsAnswerHowTheyEnded)
{
    SetUpModule();
    EXPECT_EQ(io_alma_intr_enable(3), 0) << "3 & 0xFE enables level 1";
    rig.modules[0]->WriteControl(0x68, 0x900);
    rig.modules[0]->WriteDirect(0x304, 0x04000000);
    rig.modules[0]->SignalProcessingEnd();
    EXPECT_EQ(io_alma_intr_wait(0x10, 250), 0) << "the interrupt was pending";
    EXPECT_EQ(g_armed.seconds, 2);
    EXPECT_EQ(g_armed.microseconds, 500000);
    rig.modules[0]->WriteDirect(0x310, 0x84000000);
    EXPECT_EQ(io_alma_intr_wait(0x10, 1), UD_ERROR_VME_INTERRUPT_TIMEOUT);
    rig.node.Refuse(AlmaNode::VmeIntrSet, 1);
    EXPECT_EQ(io_alma_intr_wait(0x10, 1), UD_ERROR_VME_INTERRUPT_FAILURE);
    EXPECT_EQ(io_alma_intr_wait(0x10, -1), -1);
    rig.node.Refuse(AlmaNode::VmeIntControl, 1);
    EXPECT_EQ(io_alma_intr_disable(2), UD_ERROR_VME_INTERRUPT_FAILURE);
}

TEST_F(MvVmeBridgeTest, AWaitEndedByAnotherSignalIsAFailureAndTwoWaitsEndAsTheirOwn)
{
    SetUpModule();
    io_alma_intr_enable(2);
    struct sigaction quiet
    {
    };
    struct sigaction previous
    {
    };
    quiet.sa_handler = [](int) {};
    sigaction(SIGUSR1, &quiet, &previous);
    std::atomic<int32_t> interrupted{1};
    std::thread waiter([&] { interrupted = io_alma_intr_wait(0x10, 0); });
    const pthread_t thread = waiter.native_handle();
    std::thread timed([&] { EXPECT_EQ(io_alma_intr_wait(0x10, 1), UD_ERROR_VME_INTERRUPT_TIMEOUT); });
    timed.join();
    EXPECT_EQ(interrupted.load(), 1) << "the other wait's timer left this one waiting";
    while (interrupted.load() == 1) {
        pthread_kill(thread, SIGUSR1);
        std::this_thread::yield();
    }
    waiter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(interrupted.load(), UD_ERROR_VME_INTERRUPT_FAILURE);
}

// A wait with a time-out ends only by its interrupt or its timer: the end
// of a program the host started, told to a handler that does not restart
// calls, leaves it waiting.
TEST_F(MvVmeBridgeTest, AHostsSignalLeavesATimedWaitWaitingForItsInterrupt)
{
    DDrVmeAlarm::SetShaper(nullptr);
    SetUpModule();
    io_alma_intr_enable(2);
    rig.modules[0]->WriteControl(0x68, 0x900);
    rig.modules[0]->WriteDirect(0x304, 0x04000000);
    struct sigaction host
    {
    };
    struct sigaction previous
    {
    };
    host.sa_handler = [](int) {};
    sigaction(SIGCHLD, &host, &previous);
    std::atomic<int32_t> waited{1};
    std::thread waiter([&] { waited = io_alma_intr_wait(0x10, 1000); });
    for (int sent = 0; sent < 200 && waited.load() == 1; ++sent) {
        pthread_kill(waiter.native_handle(), SIGCHLD);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rig.modules[0]->SignalProcessingEnd();
    waiter.join();
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(waited.load(), 0) << "ended by the interrupt";
}

bool SleepsInTheKernel(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// A handler the host installs for SIGALRM while a timed wait runs takes the
// wait's timer signals: the wait still ends when its time is up, as a
// time-out. The module's interrupt, given long after, ends a wait that
// missed its time.
TEST_F(MvVmeBridgeTest, AWaitWhoseAlarmTheHostTookEndsAtItsTimeAsATimeOut)
{
    DDrVmeAlarm::SetShaper(nullptr);
    SetUpModule();
    io_alma_intr_enable(2);
    rig.modules[0]->WriteControl(0x68, 0x900);
    rig.modules[0]->WriteDirect(0x304, 0x04000000);
    struct sigaction previous
    {
    };
    sigaction(SIGALRM, nullptr, &previous);
    std::atomic<int32_t> waited{1};
    std::atomic<pid_t> thread{0};
    std::thread waiter([&] {
        thread = gettid();
        waited = io_alma_intr_wait(0x10, 50);
    });
    // The handler comes once the wait sleeps in the bridge, its own in place.
    while (thread.load() == 0 || !SleepsInTheKernel(thread.load())) {
        std::this_thread::yield();
    }
    struct sigaction host
    {
    };
    host.sa_handler = [](int) {};
    sigemptyset(&host.sa_mask);
    sigaction(SIGALRM, &host, nullptr);
    const auto release = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waited.load() == 1 && std::chrono::steady_clock::now() < release) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rig.modules[0]->SignalProcessingEnd();
    waiter.join();
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(waited.load(), UD_ERROR_VME_INTERRUPT_TIMEOUT);
}

std::atomic<int> g_hostAlarms{0};
void CountHostAlarm(int /*signal*/)
{
    ++g_hostAlarms;
}

// Installs a plain SIGALRM handler of the given flags, as a host program
// would, and answers the action it replaced.
struct sigaction SetHostAlarm(void (*handler)(int), int flags = 0)
{
    struct sigaction action
    {
    };
    struct sigaction replaced
    {
    };
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &replaced);
    return replaced;
}

void (*AlarmHandlerNow())(int)
{
    struct sigaction current
    {
    };
    sigaction(SIGALRM, nullptr, &current);
    return current.sa_handler;
}

// A wait takes SIGALRM over for its own timer only: a host program's alarm
// that comes while a wait runs reaches the host's handler, and the wait's
// timer does not. The timer is long enough that a loaded machine does not
// end it before the host's alarm is looked at.
TEST(DDrVmeAlarm, AHostsAlarmDuringAWaitReachesTheHostsHandler)
{
    struct sigaction host
    {
    };
    struct sigaction previous
    {
    };
    host.sa_handler = &CountHostAlarm;
    sigemptyset(&host.sa_mask);
    sigaction(SIGALRM, &host, &previous);
    g_hostAlarms = 0;
    {
        const DDrVmeAlarm alarm({0, 200000});
        ASSERT_FALSE(alarm.Failed());
        raise(SIGALRM);
        EXPECT_EQ(g_hostAlarms.load(), 1) << "the host's alarm was lost to the wait";
        EXPECT_FALSE(alarm.Expired()) << "the host's alarm is not the wait's timer";
        for (int i = 0; i < 10000 && !alarm.Expired(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(alarm.Expired());
        EXPECT_EQ(g_hostAlarms.load(), 1) << "the wait's timer reached the host's handler";
    }
    raise(SIGALRM);
    EXPECT_EQ(g_hostAlarms.load(), 2) << "the host's handler is back after the wait";
    sigaction(SIGALRM, &previous, nullptr);
}

// Waits that overlap share the handler: the end of one leaves it for the
// other, whose timer still ends it, and only the last puts the host's
// action back.
TEST(DDrVmeAlarm, AWaitEndingBeforeAnotherLeavesItsTimerWorking)
{
    const struct sigaction previous = SetHostAlarm(SIG_IGN);
    {
        const DDrVmeAlarm outer({0, 50000});
        ASSERT_FALSE(outer.Failed());
        {
            const DDrVmeAlarm inner({5, 0});
            ASSERT_FALSE(inner.Failed());
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!outer.Expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(outer.Expired()) << "the first end put the host's action back";
    }
    EXPECT_EQ(AlarmHandlerNow(), SIG_IGN);
    sigaction(SIGALRM, &previous, nullptr);
}

// What the host does to SIGALRM while a wait runs stands after it: a handler
// it installs meanwhile is kept, and a one-shot handler found runs once and
// leaves the default action, as without the wait.
TEST(DDrVmeAlarm, TheHostsOwnChangesDuringAWaitStand)
{
    const struct sigaction previous = SetHostAlarm(SIG_IGN);
    {
        const DDrVmeAlarm alarm({0, 200000});
        ASSERT_FALSE(alarm.Failed());
        SetHostAlarm(&CountHostAlarm);
    }
    EXPECT_EQ(AlarmHandlerNow(), &CountHostAlarm) << "the wait put back the handler it had found";

    SetHostAlarm(&CountHostAlarm, SA_RESETHAND);
    g_hostAlarms = 0;
    {
        const DDrVmeAlarm alarm({0, 200000});
        ASSERT_FALSE(alarm.Failed());
        raise(SIGALRM);
        raise(SIGALRM);
        EXPECT_EQ(g_hostAlarms.load(), 1) << "a one-shot handler ran again";
    }
    EXPECT_EQ(AlarmHandlerNow(), SIG_DFL) << "the spent one-shot handler came back";
    sigaction(SIGALRM, &previous, nullptr);
}

// A handler the host installs while a wait runs takes SIGALRM from it, but
// not from a wait that starts after it while the first still runs: that
// wait's timer ends it (the host's handler, restarting the bridge's wait,
// would leave it waiting for ever), the host's own alarms still reach the
// host, and the host's handler stands after the waits.
TEST(DDrVmeAlarm, AWaitStartedAfterTheHostsChangeUnderAnotherWaitEndsByItsTimer)
{
    const struct sigaction previous = SetHostAlarm(SIG_IGN);
    g_hostAlarms = 0;
    {
        const DDrVmeAlarm outer({60, 0});
        ASSERT_FALSE(outer.Failed());
        SetHostAlarm(&CountHostAlarm, SA_RESTART);
        {
            const DDrVmeAlarm inner({0, 1000});
            ASSERT_FALSE(inner.Failed());
            for (int i = 0; i < 2000 && !inner.Expired(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(inner.Expired()) << "the later wait's timer went to the host's handler";
            EXPECT_EQ(g_hostAlarms.load(), 0) << "the later wait's timer reached the host's handler";
            raise(SIGALRM);
            EXPECT_EQ(g_hostAlarms.load(), 1) << "the host's alarm was lost to the wait";
        }
    }
    EXPECT_EQ(AlarmHandlerNow(), &CountHostAlarm) << "the host's handler did not stand after the waits";
    sigaction(SIGALRM, &previous, nullptr);
}

// A host that replaced the action while a wait ran and puts back what it
// found (the waits' handler) after the wait ended leaves that handler in
// place with no wait running. The next wait does not take it for the host's
// action, whose alarms would then call the handler again without end: it
// serves the host's handler it first replaced, and puts that one back. Run
// in a child: the endless calls end the process.
TEST(DDrVmeAlarm, TheWaitsHandlerPutBackAfterTheWaitsIsNotTakenForTheHosts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto hostAlarmsAfterAPutBackHandler = [] {
        SetHostAlarm(&CountHostAlarm);
        struct sigaction found
        {
        };
        {
            const DDrVmeAlarm alarm({60, 0});
            found = SetHostAlarm(SIG_IGN);
        }
        sigaction(SIGALRM, &found, nullptr);
        g_hostAlarms = 0;
        {
            const DDrVmeAlarm alarm({60, 0});
            raise(SIGALRM);
        }
        raise(SIGALRM);
        return AlarmHandlerNow() == &CountHostAlarm ? g_hostAlarms.load() : -1;
    };
    EXPECT_EXIT(std::_Exit(hostAlarmsAfterAPutBackHandler() == 2 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Whether SIGUSR2, which the host's action asks to block, was blocked while
// its handler ran.
std::atomic<int> g_hostSawItsMask{-1};
void NoteHostMask(int /*signal*/)
{
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    g_hostSawItsMask = sigismember(&current, SIGUSR2);
}
// The signal number the information a handler with information was given
// holds (0: none given).
std::atomic<int> g_hostInfoSignal{-1};
void NoteHostMaskWithInfo(int signal, siginfo_t* info, void* /*context*/)
{
    g_hostInfoSignal = info != nullptr ? info->si_signo : 0;
    NoteHostMask(signal);
}

// The host's own alarm during a wait is handled as the host's action says:
// its handler runs with the signals the action blocks, and an action that
// ignores the signal ignores it, whichever form of handler its record holds.
// One that leaves it to the default action gets none: the wait's handler
// stands in for no handler, and the process is not ended.
TEST(DDrVmeAlarm, AHostsAlarmDuringAWaitMeetsTheHostsWholeAction)
{
    struct Case
    {
        const char* name;
        bool withInfo;
        bool ignored;
        bool byDefault;
    };
    for (const Case& c :
         {Case{"plain handler", false, false, false}, Case{"handler with information", true, false, false},
          Case{"ignored", false, true, false},
          Case{"ignored by a record with information", true, true, false},
          Case{"default action", false, true, true},
          Case{"default action by a record with information", true, true, true}}) {
        SCOPED_TRACE(c.name);
        struct sigaction host
        {
        };
        struct sigaction previous
        {
        };
        if (c.ignored) {
            host.sa_handler = c.byDefault ? SIG_DFL : SIG_IGN;
        } else if (c.withInfo) {
            host.sa_sigaction = &NoteHostMaskWithInfo;
        } else {
            host.sa_handler = &NoteHostMask;
        }
        host.sa_flags = c.withInfo ? SA_SIGINFO : 0;
        sigemptyset(&host.sa_mask);
        sigaddset(&host.sa_mask, SIGUSR2);
        sigaction(SIGALRM, &host, &previous);
        g_hostSawItsMask = -1;
        g_hostInfoSignal = -1;
        {
            const DDrVmeAlarm alarm({0, 200000});
            ASSERT_FALSE(alarm.Failed());
            raise(SIGALRM);
            EXPECT_FALSE(alarm.Expired());
        }
        EXPECT_EQ(g_hostSawItsMask.load(), c.ignored ? -1 : 1) << "1: SIGUSR2 blocked in the host's handler";
        EXPECT_EQ(g_hostInfoSignal.load(), c.withInfo && !c.ignored ? SIGALRM : -1)
            << "0: the handler with information was given none";
        sigaction(SIGALRM, &previous, nullptr);
    }
}

TEST(MvVmeBridgeSbs, NothingIsLoadedAndUnsetEntryPointsFail)
{
    EXPECT_EQ(io_sbs_init(), 1);
    EXPECT_EQ(io_sbs_intr_wait(0x10, 100), 0);
    EXPECT_EQ(io_sbs_dma_read(0, nullptr, 4), 0);
    EXPECT_EQ(io_sbs_alloc_crcsr(), -1);
    EXPECT_EQ(io_sbs_alloc_pciconfig(), 1);
    EXPECT_EQ(io_sbs_free_device(), 1);
    void* window = nullptr;
    EXPECT_EQ(io_sbs_mmap_device(0xCF000000, &window), 1);
    EXPECT_EQ(io_sbs_unmap_crcsr(window), 1);
    EXPECT_EQ(io_sbs_term(), 0);
}

TEST(MvVmeBridgeSbs, AllocationsAndMappingsGoThroughTheEntryPoints)
{
    g_sbsCalls.clear();
    bt_gen_name_dyn = &FakeGenName;
    bt_open_dyn = &FakeOpen;
    bt_clrerr_dyn = &FakeClrErr;
    bt_set_info_dyn = &FakeSetInfo;
    bt_mmap_dyn = &FakeMmap;
    EXPECT_EQ(io_sbs_alloc_crcsr(), 0);
    void* window = nullptr;
    EXPECT_EQ(io_sbs_mmap_crcsr(2, &window), 0);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(io_sbs_mmap_pciconfig(18, &window), 0);
    EXPECT_EQ(g_sbsCalls, (std::vector<std::string>{"gen_name 0 5 256", "open /dev/btp0 3", "clrerr",
                                                    "set_info 5 47", "set_info 6 47",
                                                    "mmap 1048576 524288 3 8", "mmap 262144 524288 3 8"}));
    g_sbsCalls.clear();
    EXPECT_EQ(io_sbs_mmap_device(0xCF100000, &window), 0) << "allocates the device handle first";
    ASSERT_GE(g_sbsCalls.size(), 4u);
    EXPECT_EQ(g_sbsCalls.front(), "gen_name 0 3 256");
    EXPECT_EQ(g_sbsCalls[3], "set_info 5 9");
    // The bridge's handles are the process's: the next test opens its own.
    bt_close_dyn = &FakeClose;
    EXPECT_EQ(io_sbs_free_crcsr() + io_sbs_free_pciconfig() + io_sbs_free_device(), 0);
    bt_close_dyn = nullptr;
    bt_gen_name_dyn = nullptr;
    bt_open_dyn = nullptr;
    bt_clrerr_dyn = nullptr;
    bt_set_info_dyn = nullptr;
    bt_mmap_dyn = nullptr;
}

// A handle opened but left without its address modifier would reach
// another address space: the failed allocation closes it, and a later
// mapping allocates a handle of its own instead of mapping through it.
TEST(MvVmeBridgeSbs, AHandleWhoseSetUpFailedIsClosedAndNotMappedThrough)
{
    bt_gen_name_dyn = &FakeGenName;
    bt_open_dyn = &FakeOpen;
    bt_clrerr_dyn = &FakeClrErr;
    bt_set_info_dyn = &FakeSetInfo;
    bt_close_dyn = &FakeClose;
    bt_mmap_dyn = &FakeMmap;
    struct Case
    {
        const char* name;
        ViInt32 (*alloc)();
        int failsAt;
        ViInt32 refused;
    };
    const Case cases[] = {{"crcsr", [] { return io_sbs_alloc_crcsr(); }, 2, -1},
                          {"configuration", [] { return io_sbs_alloc_pciconfig(); }, 1, 1},
                          {"device", [] { return io_sbs_alloc_device(0xCF000000); }, 1, 1}};
    for (const Case& test : cases) {
        g_sbsCalls.clear();
        g_setInfoFailsAt = test.failsAt;
        EXPECT_EQ(test.alloc(), test.refused) << test.name;
        ASSERT_FALSE(g_sbsCalls.empty());
        EXPECT_EQ(g_sbsCalls.back(), "close") << test.name << ": the half-set-up handle is closed";
    }
    g_sbsCalls.clear();
    void* window = nullptr;
    EXPECT_EQ(io_sbs_mmap_device(0xCF100000, &window), 0);
    EXPECT_EQ(g_sbsCalls,
              (std::vector<std::string>{"gen_name 0 3 256", "open /dev/btp0 3", "clrerr", "set_info 5 9",
                                        "set_info 6 9", "mmap 3473932288 65536 3 8"}))
        << "the mapping allocates a device handle with its modifier first";
    EXPECT_EQ(io_sbs_free_device(), 0);
    bt_close_dyn = nullptr;
    bt_gen_name_dyn = nullptr;
    bt_open_dyn = nullptr;
    bt_clrerr_dyn = nullptr;
    bt_set_info_dyn = nullptr;
    bt_mmap_dyn = nullptr;
}

// A window pointer a failed mapping left null is refused before any word
// is stored through it (the process's own port stores straight to memory).
TEST(MvVmeBridgeTundra, ANullWindowIsRefused)
{
    EXPECT_EQ(io_tundra_init_pciconfig(nullptr, 0), -1);
    EXPECT_EQ(io_tundra_clear_pciconfig(nullptr), -1);
    EXPECT_EQ(io_tundra_init(nullptr, Registers, Data, 0xCFFF0000), -1);
    EXPECT_EQ(io_tundra_clear(nullptr), -1);
    EXPECT_EQ(io_tundra_pciconfig_init_altera(nullptr, Registers, Data), -1);
}

TEST(MvVmeBridgeSwap, BytesReverse)
{
    EXPECT_EQ(swap_bytes_reg32(0x80000029), 0x29000080u);
    EXPECT_EQ(swap_bytes_reg64(0x0102030405060708), 0x0807060504030201u);
}
