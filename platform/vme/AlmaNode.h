#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vmemodel {

class VmeCrate;

// An in-process stand-in for the Alma VME bridge's kernel driver and its
// device node "/dev/almavme", over a modelled crate. It offers the node's
// side of open, close, ioctl, mmap and munmap, and the word loads and stores
// through the windows it maps: a mapping is an address range reserved in the
// process but never backed, so a word reaches the crate only through
// Load32/Store32 and a stray direct access faults at once.
//
// Requests take a pointer to their argument words, each in a 64-bit slot
// (pointers ride in them): channel allocation (name, VME base, size, mode
// word with the address modifier in bits 20-25) hands out a handle that is
// also the mmap offset of the channel's first byte; the channel table
// (request 0x600) holds entries of 36 bytes, the name at 0, the handle at 12
// and the base at 20, little-endian. Interrupt waits block until the
// interrupt of their vector arrives or a signal interrupts them (EINTR); an
// interrupt is held until a wait of its vector on an enabled level takes it.
// Interrupt control takes a set of levels, bit n for level n (2 is level 1,
// 0xFE levels 1 to 7).
// Failures are -1 with errno, as the system calls report them.
class AlmaNode
{
public:
    static constexpr const char* Path = "/dev/almavme";
    static constexpr uint32_t MaxChannels = 8;
    static constexpr uint32_t ChannelEntryBytes = 36;
    static constexpr uint64_t HandleStride = 0x1000000;
    static constexpr uint32_t MaxDmaBytes = 0x400000;

    enum Request : uint32_t
    {
        PciChannelAlloc = 0x100,
        PciChannelFree = 0x200,
        VmeChannelAlloc = 0x300,
        VmeChannelFree = 0x400,
        VmeChannelGetIo = 0x500,
        VmeChannelGetMem = 0x600,
        VmeChannelGetNb = 0x700,
        VmeInterrupt = 0x900,
        VmeIntControl = 0xA00,
        VmeIntrSet = 0xB00,
        VmeIntrClr = 0xC00,
        VmeIntrWait = 0xD00,
        VmeSetRwam = 0xE00,
        UserDma = 0x1100
    };

    struct DmaTransfer
    {
        uint32_t vmeAddress;
        uint32_t bytes;
        uint32_t mode;
    };

    explicit AlmaNode(VmeCrate& crate);
    ~AlmaNode();
    AlmaNode(const AlmaNode&) = delete;
    AlmaNode& operator=(const AlmaNode&) = delete;

    int Open(const char* path, int flags);
    int Close(int descriptor);
    int Ioctl(int descriptor, unsigned long request, void* argument);
    void* Mmap(size_t length, int descriptor, int64_t offset);
    int Munmap(void* address, size_t length);
    uint32_t Load32(const volatile void* address);
    void Store32(volatile void* address, uint32_t word);

    // Refusals: the node is missing; the next `times` requests of a kind
    // fail with `error` (mmap too, as Request 0).
    void SetPresent(bool present);
    void Refuse(uint32_t request, uint32_t times, int error = EIO);
    static constexpr uint32_t MmapRequest = 0;

    std::vector<DmaTransfer> DmaJournal() const;
    size_t Channels() const;
    size_t Mappings() const;
    size_t OpenDescriptors() const;
    // The open descriptors that a program the process starts now (fork and
    // exec) would get: those opened without O_CLOEXEC.
    size_t DescriptorsKeptAtExec() const;
    // Channel allocations since the node was made.
    uint32_t Allocations() const;

private:
    struct Channel
    {
        std::string name;
        uint32_t base;
        uint32_t size;
        uint32_t modifier;
    };
    struct Mapping
    {
        size_t length;
        uint64_t handle;
        uint64_t offset;
    };
    // The event a wait of an interrupt handle polls. A wait in progress
    // holds it, so a handle cleared under the wait leaves its descriptor
    // open until the wait has seen the clearing.
    struct InterruptEvent;
    struct Interrupt
    {
        uint32_t vector;
        std::shared_ptr<InterruptEvent> event;
    };

    int Fail(int error) const;
    bool Refused(uint32_t request, int& error);
    int Serve(uint32_t request, uint64_t* words);
    int AllocateChannel(const uint64_t* words);
    int ChannelTable(uint8_t* table) const;
    int Dma(const uint64_t* words);
    int Wait(int handle);
    void Raise(uint32_t level, uint32_t vector);
    // Hands the held interrupts to the waits of their vectors.
    void Deliver();
    // The mapping that holds the four bytes at the address, and the VME
    // address they stand for.
    const Channel* Resolve(const volatile void* address, uint32_t& vmeAddress) const;

    VmeCrate& m_crate;
    mutable std::mutex m_mutex;
    bool m_present = true;
    // Open descriptors, each with whether it is closed at an exec.
    std::map<int, bool> m_descriptors;
    int m_nextDescriptor = 100;
    std::map<uint64_t, Channel> m_channels;
    std::map<uintptr_t, Mapping> m_mappings;
    std::map<uint32_t, std::pair<uint32_t, int>> m_refusals;
    std::vector<DmaTransfer> m_dmaJournal;
    uint32_t m_allocations = 0;

    mutable std::mutex m_interruptMutex;
    std::map<int, Interrupt> m_interrupts;
    // Interrupts raised while no wait of their vector and level was set: a
    // VME interrupter holds its request until it is taken.
    std::vector<std::pair<uint32_t, uint32_t>> m_held;
    int m_nextInterrupt = 1;
    uint32_t m_enabledLevels = 0;
};

} // namespace vmemodel
