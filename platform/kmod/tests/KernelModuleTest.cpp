#include "BusyWaitClock.h"
#include "KernelModule.h"
#include "PciModule.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

using kmod::BusyWaitClock;
using kmod::KernelModule;
using pcimodel::PciModule;

namespace {

// The request block and the word blocks are written here byte by byte, apart
// from the code under test, so that a layout fault on either side shows.
void Put32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void Put64(uint8_t* bytes, uint64_t value)
{
    Put32(bytes, static_cast<uint32_t>(value));
    Put32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

uint32_t Get32(const uint8_t* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes(4 * words.size());
    size_t i = 0;
    for (uint32_t word : words) {
        Put32(bytes.data() + 4 * i++, word);
    }
    return bytes;
}

struct Reply
{
    int result;
    int error;
    uint32_t returned;
    std::vector<uint8_t> out;

    uint32_t Word(size_t i) const { return Get32(out.data() + 4 * i); }
};

Reply Call(KernelModule& kernel, int descriptor, uint32_t code, const std::vector<uint8_t>& in,
           uint32_t outBytes)
{
    Reply reply{0, 0, 0xDEADBEEF, std::vector<uint8_t>(outBytes, 0xAA)};
    uint8_t returned[4] = {};
    uint8_t request[32] = {};
    Put64(request, reinterpret_cast<uintptr_t>(in.empty() ? nullptr : in.data()));
    Put32(request + 8, static_cast<uint32_t>(in.size()));
    Put64(request + 12, reinterpret_cast<uintptr_t>(outBytes == 0 ? nullptr : reply.out.data()));
    Put32(request + 20, outBytes);
    Put64(request + 24, reinterpret_cast<uintptr_t>(returned));
    errno = 0;
    reply.result = kernel.Ioctl(descriptor, code, request);
    reply.error = errno;
    reply.returned = Get32(returned);
    return reply;
}

PciModule::Setup ModuleSetup(PciModule::Bus bus, uint16_t device)
{
    PciModule::Setup setup;
    setup.bus = bus;
    setup.vendorId = 0x4D56;
    setup.deviceId = device;
    setup.directWindowSize = 0x4000;
    setup.memoryWords = 1024;
    setup.busNumber = 5;
    setup.slotNumber = 9;
    return setup;
}

constexpr uint32_t GetVersion = 0x80002044;
constexpr uint32_t FindDevices = 0x80002020;
constexpr uint32_t ReadWrite = 0x80002114;
constexpr uint32_t ReadFixed = 0x80002104;
constexpr uint32_t ReadDma = 0x8000210A;
constexpr uint32_t WriteFixed = 0x80002144;
constexpr uint32_t WriteDma = 0x80002149;

} // namespace

class KernelModuleTest : public ::testing::Test
{
protected:
    explicit KernelModuleTest(KernelModule::Layout layout = KernelModule::Layout::PerDeviceNodes)
        : kernel(layout)
    {
        pci = std::make_shared<PciModule>(ModuleSetup(PciModule::Bus::Pci, 0x0001));
        pcie = std::make_shared<PciModule>(ModuleSetup(PciModule::Bus::Pcie, 0x0002));
        kernel.AddModule(pci);
        kernel.AddModule(pcie);
    }

    int OpenDevice(uint32_t index) { return kernel.Open(("/dev/morvn" + std::to_string(index)).c_str(), 2); }

    KernelModule kernel;
    std::shared_ptr<PciModule> pci;
    std::shared_ptr<PciModule> pcie;
};

class SingleNodeTest : public KernelModuleTest
{
protected:
    SingleNodeTest() : KernelModuleTest(KernelModule::Layout::SingleNode) {}
};

TEST_F(KernelModuleTest, PerDeviceNodesOpenOnceEach)
{
    struct stat status
    {
    };
    EXPECT_EQ(kernel.Stat("/dev/morvnPCI", &status), 0);
    EXPECT_EQ(kernel.Stat("/dev/morvn1", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(kernel.Stat("/dev/morvn2", &status), -1);
    EXPECT_EQ(errno, ENOENT);

    const int first = OpenDevice(0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(OpenDevice(0), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(kernel.Close(first), 0);
    EXPECT_EQ(kernel.Close(first), -1);
    EXPECT_EQ(errno, EBADF);
    const int again = OpenDevice(0);
    EXPECT_GE(again, 0);
    EXPECT_EQ(kernel.OpenDescriptors(), 1u);

    kernel.RemoveNode(1);
    EXPECT_EQ(kernel.Stat("/dev/morvn1", &status), -1);
    EXPECT_EQ(OpenDevice(1), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(KernelModuleTest, InjectedOpenStatAndCloseFailuresCarryTheirErrno)
{
    struct stat status
    {
    };
    kernel.FailOpen("/dev/morvn0", EACCES);
    kernel.FailStat("/dev/morvn1", EIO);
    EXPECT_EQ(OpenDevice(0), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(kernel.Stat("/dev/morvn1", &status), -1);
    EXPECT_EQ(errno, EIO);
    const int control = kernel.Open("/dev/morvnPCI", 2);
    kernel.FailClose(EINTR);
    EXPECT_EQ(kernel.Close(control), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(kernel.Close(control), -1) << "a failed close has released the descriptor all the same";
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(kernel.Close(kernel.Open("/dev/morvnPCI", 2)), 0) << "the failure was injected into one close";
    EXPECT_EQ(kernel.Mmap(nullptr, 4096, PROT_READ, MAP_SHARED, control, 0), MAP_FAILED);
    EXPECT_EQ(errno, ENODEV);
}

TEST_F(KernelModuleTest, EnumerationListsIdentitiesInTheControlNodesBlock)
{
    const int control = kernel.Open("/dev/morvnPCI", 2);
    const Reply version = Call(kernel, control, GetVersion, {}, 4);
    EXPECT_EQ(version.result, 0);
    EXPECT_EQ(version.Word(0) >> 8, 2u);

    const Reply found = Call(kernel, control, FindDevices, {}, 1028);
    ASSERT_EQ(found.result, 0);
    EXPECT_EQ(found.returned, 1028u);
    EXPECT_EQ(found.Word(0), 2u);
    EXPECT_EQ(found.Word(1), 0x4D560001u);
    EXPECT_EQ(found.Word(2), 0x4D560002u);
    EXPECT_EQ(found.Word(3), 0u);

    const Reply tooSmall = Call(kernel, control, FindDevices, {}, 4);
    EXPECT_EQ(tooSmall.error, E2BIG);

    kernel.DeclareModules(300);
    EXPECT_EQ(Call(kernel, control, FindDevices, {}, 1028).Word(0), 300u);
    EXPECT_EQ(Call(kernel, control, ReadFixed, Words({0, 1}), 4).error, EPERM)
        << "the control node serves no module";
}

TEST_F(SingleNodeTest, OneNodeServesEveryModuleByTheIndexInTheCode)
{
    struct stat status
    {
    };
    EXPECT_EQ(kernel.Stat("/dev/morvn0", &status), -1);
    const int node = kernel.Open("/dev/morvnPCI", 2);
    ASSERT_GE(node, 0);
    EXPECT_GE(kernel.Open("/dev/morvnPCI", 2), 0) << "the shared node opens any number of times";
    EXPECT_EQ(Call(kernel, node, GetVersion, {}, 4).Word(0) >> 8, 1u);
    const Reply found = Call(kernel, node, FindDevices, {}, 4);
    EXPECT_EQ(found.Word(0), 2u);
    EXPECT_EQ(found.returned, 4u);

    pcie->WriteDirect(0x10, 0x22);
    pci->WriteDirect(0x10, 0x11);
    EXPECT_EQ(Call(kernel, node, ReadFixed + 0x00010000, Words({0x10, 1}), 4).Word(0), 0x22u);
    EXPECT_EQ(Call(kernel, node, ReadFixed, Words({0x10, 1}), 4).Word(0), 0x11u);
    EXPECT_EQ(Call(kernel, node, ReadFixed + 0x00020000, Words({0x10, 1}), 4).error, ENODEV);
    EXPECT_EQ(kernel.Journal().back().code, ReadFixed + 0x00020000);
}

TEST_F(KernelModuleTest, ListOperationsRunInOrderAndEchoDirectWritesOnPciBridges)
{
    const int descriptor = OpenDevice(0);
    const Reply reply =
        Call(kernel, descriptor, ReadWrite,
             Words({4, 4, 0x00000100, 0xCAFE, 0x20000100, 2, 0x40000000 | 0x5C, 7, 0x90000000, 1}), 16);
    ASSERT_EQ(reply.result, 0);
    EXPECT_EQ(reply.returned, 16u);
    EXPECT_EQ(reply.Word(0), 0xCAFEu);
    EXPECT_EQ(reply.Word(1), 0xCAFEu);
    EXPECT_EQ(reply.Word(2), 0xCAFEu) << "echo of the direct write in bridge register 0x5C";
    uint32_t ids = 0;
    pci->ReadConfig(0, ids);
    EXPECT_EQ(reply.Word(3), ids) << "interface and configuration reads return one word";

    const int pcieDescriptor = OpenDevice(1);
    Call(kernel, pcieDescriptor, ReadWrite, Words({1, 0, 0x00000100, 0xCAFE}), 0);
    uint32_t echo = 1;
    pcie->ReadControl(0x5C, echo);
    EXPECT_EQ(echo, 0u) << "PCIe modules have no echo";

    const Reply empty = Call(kernel, descriptor, ReadWrite, Words({0, 0}), 0);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.returned, 0u);
}

// With a clock held, the waits of a list pass its time instead of spinning:
// a wait of a minute costs nothing, and the clock shows it.
TEST_F(KernelModuleTest, ListWaitsPassTheTimeOfAHeldClock)
{
    const BusyWaitClock clock;
    const int descriptor = OpenDevice(0);
    const auto start = std::chrono::steady_clock::now();
    const Reply reply = Call(kernel, descriptor, ReadWrite,
                             Words({3, 0, 0x50000000, 60000000, 0x00000100, 0xCAFE, 0x50000000, 1000}), 0);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(clock.Waited(), 60001000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    uint32_t written = 0;
    pci->ReadDirect(0x100, written);
    EXPECT_EQ(written, 0xCAFEu);
}

TEST_F(KernelModuleTest, ListRequestsFailAsTheProtocolSays)
{
    const int descriptor = OpenDevice(1);
    pcie->WriteDirect(0x8, 5);
    const Reply surplus =
        Call(kernel, descriptor, ReadWrite, Words({3, 2, 0x20000008, 1, 0x20000008, 1, 0x20000008, 1}), 8);
    EXPECT_EQ(surplus.result, -1);
    EXPECT_EQ(surplus.error, E2BIG);
    EXPECT_EQ(surplus.returned, 8u) << "the words stored before the failure stay";
    EXPECT_EQ(surplus.Word(1), 5u);

    EXPECT_EQ(Call(kernel, descriptor, ReadWrite, Words({1, 4, 0x20000008, 4}), 12).error, E2BIG);
    EXPECT_EQ(Call(kernel, descriptor, ReadWrite, Words({2, 0, 0x00000008, 9, 0x60000008, 1}), 0).error,
              EINVAL);
    uint32_t kept = 0;
    pcie->ReadDirect(0x8, kept);
    EXPECT_EQ(kept, 5u) << "a list with an operation the server refuses runs nothing";
    EXPECT_EQ(Call(kernel, descriptor, ReadWrite, Words({1, 0, 0x00004000, 9}), 0).error, EINVAL);
    EXPECT_EQ(Call(kernel, descriptor, ReadWrite, Words({1, 1, 0x40000100, 1}), 4).error, EINVAL);
    EXPECT_EQ(Call(kernel, descriptor, ReadWrite, Words({2, 0, 0, 0}), 0).error, EINVAL) << "block too short";
    EXPECT_EQ(Call(kernel, descriptor, ReadWrite, Words({1000, 0}), 0).error, EINVAL);
    EXPECT_EQ(Call(kernel, descriptor, 0x80002999, {}, 0).error, EPERM);
}

// A caller may give one buffer for the list and its reply: the six words of
// the first read land over the second operation, which must still run as
// it was sent. The word read there looks like a control-window write.
TEST_F(KernelModuleTest, AListWhoseReplyOverwritesItsOwnBlockRunsTheOperationsItWasSent)
{
    const int descriptor = OpenDevice(0);
    pci->WriteDirect(0x100, 0x30000010);
    pci->WriteControl(0x0, 0xC0DE);
    std::vector<uint8_t> block = Words({2, 7, 0x20000100, 6, 0x40000000, 0, 0});
    uint8_t returned[4] = {};
    uint8_t request[32] = {};
    Put64(request, reinterpret_cast<uintptr_t>(block.data()));
    Put32(request + 8, 24);
    Put64(request + 12, reinterpret_cast<uintptr_t>(block.data()));
    Put32(request + 20, static_cast<uint32_t>(block.size()));
    Put64(request + 24, reinterpret_cast<uintptr_t>(returned));
    ASSERT_EQ(kernel.Ioctl(descriptor, ReadWrite, request), 0);
    EXPECT_EQ(Get32(returned), 28u);
    EXPECT_EQ(Get32(block.data() + 20), 0x30000010u);
    EXPECT_EQ(Get32(block.data() + 24), 0xC0DEu) << "the interface read that was sent";
    uint32_t untouched = 0;
    pci->ReadControl(0x10, untouched);
    EXPECT_EQ(untouched, 0u) << "no write that was not sent";
}

TEST_F(KernelModuleTest, BlockAndDmaReadsReturnTheMemoryThroughTheDataPort)
{
    const int descriptor = OpenDevice(1);
    std::iota(pcie->Memory().begin(), pcie->Memory().end(), 1u);
    const uint32_t port = pcie->GetSetup().dataPortAddress;
    for (uint32_t words : {1u, 7u, 1024u}) {
        pcie->WriteDirect(pcie->GetSetup().readPointerAddress, 0);
        const Reply block = Call(kernel, descriptor, ReadFixed, Words({port, words}), 4 * words);
        ASSERT_EQ(block.result, 0) << words;
        EXPECT_EQ(block.returned, 4 * words);
        EXPECT_EQ(block.Word(words - 1), words);
        pcie->WriteDirect(pcie->GetSetup().readPointerAddress, 0);
        const Reply dma = Call(kernel, descriptor, ReadDma, Words({port, words}), 4 * words);
        EXPECT_EQ(dma.out, block.out);
    }
    EXPECT_EQ(Call(kernel, descriptor, ReadDma, Words({port, 0xFF000 / 4 + 1}), 0xFF004).error, EINVAL);
    EXPECT_EQ(Call(kernel, descriptor, ReadFixed, Words({port, 4}), 12).error, E2BIG);
    EXPECT_EQ(Call(kernel, descriptor, ReadFixed, Words({0x4000, 1}), 4).error, EINVAL);

    const Reply written = Call(kernel, descriptor, WriteFixed, Words({0x30, 2, 8, 9}), 0);
    EXPECT_EQ(written.result, 0);
    uint32_t last = 0;
    pcie->ReadDirect(0x30, last);
    EXPECT_EQ(last, 9u);
    EXPECT_EQ(Call(kernel, descriptor, WriteFixed, Words({0x30, 3, 8, 9}), 0).error, EINVAL);
}

// A DMA write takes its words from the output block (the call fills it with
// 0xAA bytes) and puts them all at the one address; the transfer limit is
// that of the DMA read.
TEST_F(KernelModuleTest, DmaWritesPutTheOutputBlockAtOneAddress)
{
    const int descriptor = OpenDevice(1);
    for (uint32_t words : {1u, 3u, 0xFF000u / 4}) {
        pcie->WriteDirect(0x30, 5);
        const Reply written = Call(kernel, descriptor, WriteDma, Words({0x30, words}), 4 * words);
        EXPECT_EQ(written.result, 0) << words;
        uint32_t last = 0;
        pcie->ReadDirect(0x30, last);
        EXPECT_EQ(last, 0xAAAAAAAAu) << words;
        pcie->ReadDirect(0x34, last);
        EXPECT_NE(last, 0xAAAAAAAAu) << "the address does not advance";
    }
    EXPECT_EQ(Call(kernel, descriptor, WriteDma, Words({0x30, 0xFF000 / 4 + 1}), 0xFF004).error, EINVAL);
    EXPECT_EQ(Call(kernel, descriptor, WriteDma, Words({0x30, 3}), 8).error, EINVAL);
    EXPECT_EQ(Call(kernel, descriptor, WriteDma, Words({0x30}), 4).error, EINVAL);
}

TEST_F(KernelModuleTest, ResourcesAndEepromAreAnsweredInTheirLayouts)
{
    const int descriptor = OpenDevice(1);
    const Reply resources = Call(kernel, descriptor, 0x80002040, {}, 104);
    ASSERT_EQ(resources.result, 0);
    EXPECT_EQ(resources.returned, 104u);
    EXPECT_EQ(resources.Word(2), 256u);
    EXPECT_EQ(resources.Word(5), 0x4000u);
    EXPECT_EQ(resources.Word(6), 5u);
    EXPECT_EQ(resources.Word(7), 9u);
    EXPECT_STREQ(reinterpret_cast<const char*>(resources.out.data() + 52), "morvn1: pci 0000:05:09.0");
    EXPECT_EQ(Call(kernel, descriptor, 0x80002040, {}, 100).error, E2BIG);

    pcie->Eeprom().SetWord(0, 0x1234);
    pcie->Eeprom().SetWord(1, 0x5678);
    pcie->Eeprom().SetWord(255, 0x0BAD);
    const Reply eeprom = Call(kernel, descriptor, 0x80002010, Words({0, 128}), 512);
    ASSERT_EQ(eeprom.result, 0);
    EXPECT_EQ(eeprom.Word(0), 0x12345678u);
    EXPECT_EQ(eeprom.Word(127), 0xFFFF0BADu);
    EXPECT_EQ(Call(kernel, descriptor, 0x80002010, Words({1, 128}), 512).error, EINVAL);
}

TEST_F(KernelModuleTest, WaitsReportTheTimeOutInBit15)
{
    const int descriptor = OpenDevice(0);
    ASSERT_EQ(Call(kernel, descriptor, 0x80002050, Words({0x40}), 0).result, 0);
    EXPECT_EQ(Call(kernel, descriptor, 0x80002000, Words({1}), 4).Word(0), 0x8000u);
    pci->SignalAcquisitionEnd();
    EXPECT_EQ(Call(kernel, descriptor, 0x80002000, Words({1}), 4).Word(0), 0x1u);
    EXPECT_EQ(Call(kernel, descriptor, 0x8000208C, {}, 4).Word(0), 0x1u);

    std::thread signaller([this] { pci->SignalProcessingEnd(); });
    const Reply processed = Call(kernel, descriptor, 0x8000205C, Words({60000}), 4);
    signaller.join();
    EXPECT_EQ(processed.Word(0) & 0x8002, 0x2u);
    EXPECT_EQ(Call(kernel, descriptor, 0x80002050, Words({0x4000}), 0).error, EINVAL);
}

TEST_F(KernelModuleTest, InjectedFaultsStrikeAfterTheirSkipForTheirCount)
{
    const int descriptor = OpenDevice(1);
    kernel.InjectFault({ReadFixed, EIO, 1, 2});
    EXPECT_EQ(Call(kernel, descriptor, ReadFixed, Words({0, 1}), 4).result, 0);
    EXPECT_EQ(Call(kernel, descriptor, ReadFixed, Words({0, 1}), 4).error, EIO);
    EXPECT_EQ(Call(kernel, descriptor, 0x8000214C, {}, 4).result, 0) << "other requests pass";
    EXPECT_EQ(Call(kernel, descriptor, ReadFixed, Words({0, 1}), 4).error, EIO);
    EXPECT_EQ(Call(kernel, descriptor, ReadFixed, Words({0, 1}), 4).result, 0);

    pcie->WriteDirect(0x8, 3);
    kernel.InjectFault({ReadWrite, ENXIO, 0, 1, 2});
    const Reply partial =
        Call(kernel, descriptor, ReadWrite, Words({3, 3, 0x20000008, 1, 0x20000008, 1, 0x20000008, 1}), 12);
    EXPECT_EQ(partial.error, ENXIO);
    EXPECT_EQ(partial.returned, 8u);
    EXPECT_EQ(partial.Word(1), 3u);
    EXPECT_EQ(partial.out[8], 0xAA) << "nothing stored past the fault";
}

// A fault that names how many list operations run first still fails a
// request that is no list: a wait or a version query it strikes answers the
// fault's error, not success with the fault used up.
TEST_F(KernelModuleTest, AFaultWithAnOperationCountFailsTheRequestsThatAreNoList)
{
    const int descriptor = OpenDevice(0);
    ASSERT_EQ(Call(kernel, descriptor, 0x80002050, Words({0x40}), 0).result, 0);
    pci->SignalAcquisitionEnd();
    const struct
    {
        uint32_t code;
        std::vector<uint8_t> in;
    } requests[] = {
        {0x80002000, Words({1})}, {0x8000205C, Words({1})}, {GetVersion, {}}, {ReadFixed, Words({0, 1})}};
    for (const auto& request : requests) {
        kernel.InjectFault({request.code, ENXIO, 0, 1, 1});
        const Reply struck = Call(kernel, descriptor, request.code, request.in, 4);
        EXPECT_EQ(struck.result, -1) << std::hex << request.code;
        EXPECT_EQ(struck.error, ENXIO) << std::hex << request.code;
        EXPECT_EQ(Call(kernel, descriptor, request.code, request.in, 4).result, 0)
            << std::hex << request.code << ": the fault struck once";
    }
}

// Modules come and go on a running system: one added while another's
// requests are served must leave those requests their module.
TEST_F(KernelModuleTest, AModuleAddedWhileAnotherIsServedLeavesItsRequestsWhole)
{
    const int descriptor = OpenDevice(0);
    ASSERT_GE(descriptor, 0);
    std::atomic<bool> go{false};
    std::thread plug([&] {
        while (!go) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 3000; ++i) {
            kernel.AddModule(std::make_shared<PciModule>(ModuleSetup(PciModule::Bus::Pci, 0x0001)));
        }
    });
    go = true;
    for (int i = 0; i < 3000; ++i) {
        const Reply reply = Call(kernel, descriptor, ReadFixed, Words({0x100, 1}), 4);
        ASSERT_EQ(reply.result, 0) << reply.error;
    }
    plug.join();
    EXPECT_EQ(kernel.Close(descriptor), 0);
}

// A descriptor closed while another thread of the process waits on it is
// gone from the process at once, but the file stays the module's until the
// wait comes back: the module is not free for another open meanwhile, and
// the wait still gets its interrupt.
TEST_F(KernelModuleTest, ADescriptorClosedDuringItsWaitKeepsTheModuleUntilTheWaitEnds)
{
    const int descriptor = OpenDevice(0);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(Call(kernel, descriptor, 0x80002050, Words({0x40}), 0).result, 0);
    kernel.ClearJournal();
    Reply waited{};
    std::thread waiter([&] { waited = Call(kernel, descriptor, 0x80002000, Words({600000}), 4); });
    while (kernel.Journal().empty()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(kernel.Close(descriptor), 0);
    EXPECT_EQ(kernel.OpenDescriptors(), 0u);
    EXPECT_EQ(Call(kernel, descriptor, 0x8000214C, {}, 0).error, EBADF) << "the number is gone";
    const int during = OpenDevice(0);
    EXPECT_EQ(during, -1) << "a second open while the closed descriptor's wait runs";
    EXPECT_EQ(errno, EBUSY);
    pci->SignalAcquisitionEnd();
    waiter.join();
    EXPECT_EQ(waited.result, 0);
    EXPECT_EQ(waited.Word(0) & 0x8000u, 0u) << "the wait got its interrupt";
    const int after = OpenDevice(0);
    EXPECT_GE(after, 0) << "the wait's return released the module";
    EXPECT_EQ(kernel.Close(after), 0);
    if (during >= 0) {
        kernel.Close(during);
    }
}
