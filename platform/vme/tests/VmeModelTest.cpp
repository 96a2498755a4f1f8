#include "AlmaNode.h"
#include "PciModule.h"
#include "VmeCrate.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <pthread.h>
#include <thread>

using vmemodel::AlmaNode;
using vmemodel::Tsi148Slot;
using vmemodel::VmeCrate;

namespace {

std::shared_ptr<pcimodel::PciModule> Module()
{
    pcimodel::PciModule::Setup setup;
    setup.vendorId = 0x4D56;
    setup.deviceId = 0x0003;
    setup.directWindowSize = 0x8000;
    setup.interruptBlockAddress = 0x304;
    setup.barSizes = {0x100, 0x8000, 0x100, 0x100000};
    return std::make_shared<pcimodel::PciModule>(setup);
}

// Arguments of a node request, one 64-bit slot each.
template <class... Values> std::array<uint64_t, sizeof...(Values)> Words(Values... values)
{
    return {static_cast<uint64_t>(values)...};
}

uint64_t Pointer(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

// The channel table's words are little-endian whatever the host.
uint32_t TableWord(const uint8_t* bytes)
{
    return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Whether the thread sleeps in the kernel (a wait's poll).
bool Sleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

} // namespace

class VmeModel : public ::testing::Test
{
protected:
    VmeCrate crate;
    AlmaNode node{crate};
    Tsi148Slot& slot = crate.Insert(5, Module());
    int descriptor = node.Open(AlmaNode::Path, O_RDWR);

    int Channel(const char* name, uint32_t base, uint32_t mode)
    {
        auto words = Words(Pointer(name), base, 0x1000000, mode);
        return node.Ioctl(descriptor, AlmaNode::VmeChannelAlloc, words.data());
    }
};

TEST_F(VmeModel, CrcsrWordsAreBigEndianBeyondTheBridgeHeader)
{
    const uint32_t base = 5 * Tsi148Slot::CrcsrBytes;
    EXPECT_EQ(crate.LoadCrcsr(base + Tsi148Slot::CrcsrBaseRegister), 0x28000000u) << "slot 5 << 3, reversed";
    EXPECT_EQ(crate.LoadCrcsr(base + Tsi148Slot::IdentityRegister), 0xE3104801u);
    EXPECT_EQ(crate.LoadCrcsr(6 * Tsi148Slot::CrcsrBytes + Tsi148Slot::IdentityRegister), 0xFFFFFFFFu)
        << "empty slot";
    crate.StoreCrcsr(base + 0x7F3F8, 0x29000080);
    crate.StoreCrcsr(base + 0x7F004, 0x00000006);
    EXPECT_EQ(slot.Register(0x7F3F8), 0x80000029u);
    EXPECT_EQ(slot.Register(0x7F004), 0x00000006u);
}

TEST_F(VmeModel, InboundWindowsDecodeConfigurationAndTheDeviceRegions)
{
    const uint32_t select = 1u << Tsi148Slot::DeviceSelectLine;
    EXPECT_EQ(crate.LoadA32(VmeCrate::ConfigurationModifier, select), 0xFFFFFFFFu) << "window 7 closed";
    slot.StoreCrcsr(0x7F3EC, 0xFFFFFF00);
    slot.StoreCrcsr(0x7F3F8, 0x29000080);
    EXPECT_EQ(crate.LoadA32(VmeCrate::ConfigurationModifier, select), 0x564D0300u) << "identity big-endian";
    crate.StoreA32(VmeCrate::ConfigurationModifier, select + 0x14, 0xFFFFFFFF);
    EXPECT_EQ(crate.LoadA32(VmeCrate::ConfigurationModifier, select + 0x14), 0xFFFF8000u) << "sizing mask";
    crate.StoreA32(VmeCrate::ConfigurationModifier, select + 0x10, 0xCFF08000);
    crate.StoreA32(VmeCrate::ConfigurationModifier, select + 0x14, 0xCFF00000);
    slot.StoreCrcsr(0x7F304, __builtin_bswap32(0xCFF00000));
    slot.StoreCrcsr(0x7F30C, __builtin_bswap32(0xCFF081FF));
    slot.StoreCrcsr(0x7F318, 0x25000080);
    slot.Module().WriteDirect(0x10, 0xABCD);
    EXPECT_EQ(crate.LoadA32(0x09, 0xCFF00010), 0xABCDu);
    crate.StoreA32(0x09, 0xCFF08000 + 0x6C, 0x123);
    uint32_t control = 0;
    slot.Module().ReadControl(0x6C, control);
    EXPECT_EQ(control & 0x123, 0x123u);
    EXPECT_EQ(crate.LoadA32(0x09, 0xCFF10000), 0xFFFFFFFFu) << "outside every window";
}

TEST_F(VmeModel, ChannelsMapWindowsThatOnlyTheNodeCanReach)
{
    const int handle = Channel("CR/CSR", 0xFF000000, 0x06F00000);
    ASSERT_GT(handle, 0);
    void* const window = node.Mmap(0x80000, descriptor, handle + 5 * 0x80000);
    ASSERT_NE(window, MAP_FAILED);
    EXPECT_EQ(node.Load32(static_cast<uint8_t*>(window) + Tsi148Slot::IdentityRegister), 0xE3104801u);
    EXPECT_EQ(node.Mmap(0x80000, descriptor, handle + 0x1000000 - 0x40000), MAP_FAILED) << "past the channel";
    std::array<uint8_t, AlmaNode::MaxChannels * AlmaNode::ChannelEntryBytes> table{};
    auto words = Words(Pointer(table.data()));
    ASSERT_EQ(node.Ioctl(descriptor, AlmaNode::VmeChannelGetMem, words.data()), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(table.data()), "CR/CSR");
    EXPECT_EQ(TableWord(table.data() + 12), static_cast<uint32_t>(handle));
    EXPECT_EQ(TableWord(table.data() + 20), 0xFF000000u);
    EXPECT_EQ(node.Munmap(window, 0x80000), 0);
    node.Refuse(AlmaNode::VmeChannelAlloc, 1, ENOSPC);
    EXPECT_EQ(Channel("Device", 0xCF000000, 0x04900000), -1);
    EXPECT_EQ(errno, ENOSPC);
}

TEST_F(VmeModel, AnInterruptWaitEndsByItsInterruptOrBySignal)
{
    auto level = Words(2, 1);
    ASSERT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntControl, level.data()), 0);
    auto vector = Words(0x10);
    const int handle = node.Ioctl(descriptor, AlmaNode::VmeIntrSet, vector.data());
    ASSERT_GT(handle, 0);
    slot.Module().WriteControl(0x68, 0x900);
    slot.Module().WriteDirect(0x304, 0x04000000);
    slot.Module().SignalProcessingEnd();
    auto wait = Words(handle);
    EXPECT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntrWait, wait.data()), 0);
    // A wait the node refuses fails at once and leaves the interrupt to the
    // next wait.
    slot.Module().WriteDirect(0x310, 0x84000000);
    slot.Module().SignalProcessingEnd();
    node.Refuse(AlmaNode::VmeIntrWait, 1);
    EXPECT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntrWait, wait.data()), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntrWait, wait.data()), 0);

    struct sigaction quiet
    {
    };
    struct sigaction previous
    {
    };
    quiet.sa_handler = [](int) {};
    sigaction(SIGUSR1, &quiet, &previous);
    std::atomic<int> result{0};
    int error = 0;
    std::atomic<bool> waiting{false};
    std::thread waiter([&] {
        waiting = true;
        result = node.Ioctl(descriptor, AlmaNode::VmeIntrWait, wait.data());
        error = errno;
    });
    while (!waiting) {
        std::this_thread::yield();
    }
    const pthread_t thread = waiter.native_handle();
    std::thread signaller([&] {
        // Repeated until the wait has ended: a signal that comes before the
        // wait blocks is not lost to the test.
        while (result == 0) {
            pthread_kill(thread, SIGUSR1);
            std::this_thread::yield();
        }
    });
    waiter.join();
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, EINTR);
}

// Another thread clears the interrupt handle a wait blocks on: the wait ends
// as one begun on a handle that is gone, and an interrupt of a handle set
// afterwards is not taken for it.
TEST_F(VmeModel, ClearingTheHandleOfAWaitInProgressEndsThatWait)
{
    auto level = Words(2, 1);
    ASSERT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntControl, level.data()), 0);
    auto vector = Words(0x10);
    const int handle = node.Ioctl(descriptor, AlmaNode::VmeIntrSet, vector.data());
    ASSERT_GT(handle, 0);
    struct Waiter
    {
        std::atomic<pid_t> thread{0};
        std::atomic<bool> ended{false};
        std::atomic<int> result{0};
        std::atomic<int> error{0};
    };
    // The waiter's own record: a wait that never ends is left behind, not
    // joined for ever.
    const auto waiter = std::make_shared<Waiter>();
    std::thread([waiter, handle, this] {
        waiter->thread = static_cast<pid_t>(syscall(SYS_gettid));
        auto wait = Words(handle);
        waiter->result = node.Ioctl(descriptor, AlmaNode::VmeIntrWait, wait.data());
        waiter->error = errno;
        waiter->ended = true;
    }).detach();
    while (waiter->thread == 0 || !Sleeping(waiter->thread)) {
        std::this_thread::yield();
    }
    auto clear = Words(handle);
    ASSERT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntrClr, clear.data()), 0);
    const auto endsWithin = [&waiter](int steps) {
        for (int i = 0; i < steps && !waiter->ended; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return waiter->ended.load();
    };
    // Hang guard: a wait that goes on after the clearing is given another
    // handle's interrupt, which it must not take.
    const bool endedByClearing = endsWithin(1000);
    const int next = node.Ioctl(descriptor, AlmaNode::VmeIntrSet, vector.data());
    ASSERT_GT(next, 0);
    slot.Module().WriteControl(0x68, 0x900);
    slot.Module().WriteDirect(0x304, 0x04000000);
    slot.Module().SignalProcessingEnd();
    const bool ended = endsWithin(1000);
    ASSERT_TRUE(endedByClearing) << "the wait went on after its handle was cleared"
                                 << (ended ? " and took another handle's interrupt" : "");
    EXPECT_EQ(waiter->result, -1);
    EXPECT_EQ(waiter->error, EINVAL);
    auto wait = Words(next);
    EXPECT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntrWait, wait.data()), 0)
        << "the new handle kept its interrupt";
    auto gone = Words(handle);
    EXPECT_EQ(node.Ioctl(descriptor, AlmaNode::VmeIntrWait, gone.data()), -1);
    EXPECT_EQ(errno, EINVAL);
}
