#include "AlmaNode.h"

#include "VmeCrate.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace vmemodel {

namespace {

constexpr uint32_t CrcsrModifier = 0x2F;
constexpr uint32_t ToMemoryBit = 1u << 30;
constexpr uint32_t NameBytes = 12;
constexpr uint32_t LevelMask = 0xFF;

uint32_t Modifier(uint64_t mode)
{
    return static_cast<uint32_t>(mode >> 20) & 0x3F;
}

void PutWord(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

struct AlmaNode::InterruptEvent
{
    explicit InterruptEvent(int eventDescriptor) : descriptor(eventDescriptor) {}
    ~InterruptEvent() { close(descriptor); }
    InterruptEvent(const InterruptEvent&) = delete;
    InterruptEvent& operator=(const InterruptEvent&) = delete;

    const int descriptor;
    std::atomic<bool> cleared{false};
};

AlmaNode::AlmaNode(VmeCrate& crate) : m_crate(crate)
{
    m_crate.SetInterruptHandler([this](uint32_t level, uint32_t vector) { Raise(level, vector); });
}

AlmaNode::~AlmaNode()
{
    m_crate.SetInterruptHandler({});
    for (const auto& [start, mapping] : m_mappings) {
        munmap(reinterpret_cast<void*>(start), mapping.length);
    }
}

int AlmaNode::Fail(int error) const
{
    errno = error;
    return -1;
}

bool AlmaNode::Refused(uint32_t request, int& error)
{
    const auto refusal = m_refusals.find(request);
    if (refusal == m_refusals.end() || refusal->second.first == 0) {
        return false;
    }
    --refusal->second.first;
    error = refusal->second.second;
    return true;
}

void AlmaNode::SetPresent(bool present)
{
    const std::lock_guard lock(m_mutex);
    m_present = present;
}

void AlmaNode::Refuse(uint32_t request, uint32_t times, int error)
{
    const std::lock_guard lock(m_mutex);
    m_refusals[request] = {times, error};
}

int AlmaNode::Open(const char* path, int flags)
{
    const std::lock_guard lock(m_mutex);
    if (path == nullptr || std::strcmp(path, Path) != 0 || !m_present) {
        return Fail(ENOENT);
    }
    m_descriptors[m_nextDescriptor] = (flags & O_CLOEXEC) != 0;
    return m_nextDescriptor++;
}

int AlmaNode::Close(int descriptor)
{
    const std::lock_guard lock(m_mutex);
    return m_descriptors.erase(descriptor) == 1 ? 0 : Fail(EBADF);
}

int AlmaNode::Ioctl(int descriptor, unsigned long request, void* argument)
{
    auto* const words = static_cast<uint64_t*>(argument);
    if (request == VmeIntrWait) {
        {
            // The wait blocks without the node's lock; only its checks take it.
            const std::lock_guard lock(m_mutex);
            if (m_descriptors.count(descriptor) == 0) {
                return Fail(EBADF);
            }
            int error = 0;
            if (Refused(VmeIntrWait, error)) {
                return Fail(error);
            }
        }
        return words == nullptr ? Fail(EFAULT) : Wait(static_cast<int>(words[0]));
    }
    const std::lock_guard lock(m_mutex);
    if (m_descriptors.count(descriptor) == 0) {
        return Fail(EBADF);
    }
    int error = 0;
    if (Refused(static_cast<uint32_t>(request), error)) {
        return Fail(error);
    }
    if (words == nullptr) {
        return Fail(EFAULT);
    }
    return Serve(static_cast<uint32_t>(request), words);
}

int AlmaNode::Serve(uint32_t request, uint64_t* words)
{
    switch (request) {
    case PciChannelAlloc:
    case PciChannelFree:
    case VmeChannelGetIo:
    case VmeInterrupt:
    case VmeSetRwam:
        return 0;
    case VmeChannelAlloc:
        return AllocateChannel(words);
    case VmeChannelFree:
        return m_channels.erase(words[0]) == 1 ? 0 : Fail(EINVAL);
    case VmeChannelGetMem:
        return words[0] == 0 ? Fail(EFAULT) : ChannelTable(reinterpret_cast<uint8_t*>(words[0]));
    case VmeChannelGetNb:
        words[0] = m_channels.size();
        words[1] = MaxChannels;
        return 0;
    case VmeIntControl: {
        // A set of levels, bit n for level n.
        const uint64_t levels = words[0];
        if (levels > LevelMask || (levels & LevelMask & ~1u) == 0) {
            return Fail(EINVAL);
        }
        const auto mask = static_cast<uint32_t>(levels) & LevelMask & ~1u;
        const std::lock_guard lock(m_interruptMutex);
        m_enabledLevels = words[1] != 0 ? m_enabledLevels | mask : m_enabledLevels & ~mask;
        Deliver();
        return 0;
    }
    case VmeIntrSet: {
        const int event = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
        if (event < 0) {
            return -1;
        }
        const std::lock_guard lock(m_interruptMutex);
        m_interrupts[m_nextInterrupt] = {static_cast<uint32_t>(words[0]),
                                         std::make_shared<InterruptEvent>(event)};
        Deliver();
        return m_nextInterrupt++;
    }
    case VmeIntrClr: {
        const std::lock_guard lock(m_interruptMutex);
        const auto interrupt = m_interrupts.find(static_cast<int>(words[0]));
        if (interrupt == m_interrupts.end()) {
            return Fail(EINVAL);
        }
        // Its waits end: they find the handle gone, as a wait begun now does.
        InterruptEvent& event = *interrupt->second.event;
        event.cleared = true;
        const uint64_t one = 1;
        if (write(event.descriptor, &one, sizeof one) != sizeof one) {
            return -1;
        }
        m_interrupts.erase(interrupt);
        return 0;
    }
    case UserDma:
        return Dma(words);
    default:
        return Fail(ENOTTY);
    }
}

int AlmaNode::AllocateChannel(const uint64_t* words)
{
    const auto* const name = reinterpret_cast<const char*>(words[0]);
    if (name == nullptr) {
        return Fail(EFAULT);
    }
    if (m_channels.size() >= MaxChannels || words[2] == 0 || words[2] > HandleStride) {
        return Fail(ENOSPC);
    }
    uint64_t handle = HandleStride;
    while (m_channels.count(handle) != 0) {
        handle += HandleStride;
    }
    m_channels[handle] = {std::string(name, strnlen(name, NameBytes - 1)), static_cast<uint32_t>(words[1]),
                          static_cast<uint32_t>(words[2]), Modifier(words[3])};
    ++m_allocations;
    return static_cast<int>(handle);
}

int AlmaNode::ChannelTable(uint8_t* table) const
{
    std::memset(table, 0, MaxChannels * ChannelEntryBytes);
    uint8_t* entry = table;
    for (const auto& [handle, channel] : m_channels) {
        std::memcpy(entry, channel.name.c_str(), channel.name.size() + 1);
        PutWord(entry + 12, static_cast<uint32_t>(handle));
        PutWord(entry + 20, channel.base);
        entry += ChannelEntryBytes;
    }
    return 0;
}

int AlmaNode::Dma(const uint64_t* words)
{
    const auto vmeAddress = static_cast<uint32_t>(words[0]);
    auto* const buffer = reinterpret_cast<uint8_t*>(words[1]);
    const uint64_t bytes = words[2];
    const auto mode = static_cast<uint32_t>(words[3]);
    if (buffer == nullptr || bytes % 4 != 0 || bytes > MaxDmaBytes) {
        return Fail(EINVAL);
    }
    m_dmaJournal.push_back({vmeAddress, static_cast<uint32_t>(bytes), mode});
    if (bytes == 0) {
        // An empty transfer moves nothing (and has no words to copy).
        return 0;
    }
    std::vector<uint32_t> data(bytes / 4);
    if ((mode & ToMemoryBit) != 0) {
        if (!m_crate.ReadBlock(vmeAddress, data.data(), static_cast<uint32_t>(data.size()))) {
            return Fail(EIO);
        }
        std::memcpy(buffer, data.data(), bytes);
        return 0;
    }
    std::memcpy(data.data(), buffer, bytes);
    return m_crate.WriteBlock(vmeAddress, data.data(), static_cast<uint32_t>(data.size())) ? 0 : Fail(EIO);
}

int AlmaNode::Wait(int handle)
{
    std::shared_ptr<InterruptEvent> event;
    {
        const std::lock_guard lock(m_interruptMutex);
        const auto interrupt = m_interrupts.find(handle);
        if (interrupt == m_interrupts.end()) {
            return Fail(EINVAL);
        }
        event = interrupt->second.event;
    }
    pollfd waiting{event->descriptor, POLLIN, 0};
    for (;;) {
        // A signal ends the wait as it ends the real driver's.
        if (poll(&waiting, 1, -1) < 0) {
            return Fail(EINTR);
        }
        if (event->cleared) {
            return Fail(EINVAL);
        }
        uint64_t count = 0;
        if (read(event->descriptor, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return 0;
        }
    }
}

void AlmaNode::Raise(uint32_t level, uint32_t vector)
{
    const std::lock_guard lock(m_interruptMutex);
    m_held.push_back({level, vector});
    Deliver();
}

void AlmaNode::Deliver()
{
    for (auto held = m_held.begin(); held != m_held.end();) {
        bool delivered = false;
        if ((m_enabledLevels & (1u << held->first)) != 0) {
            for (const auto& [handle, interrupt] : m_interrupts) {
                if (interrupt.vector == held->second) {
                    const uint64_t one = 1;
                    delivered =
                        write(interrupt.event->descriptor, &one, sizeof one) == sizeof one || delivered;
                }
            }
        }
        held = delivered ? m_held.erase(held) : std::next(held);
    }
}

void* AlmaNode::Mmap(size_t length, int descriptor, int64_t offset)
{
    const std::lock_guard lock(m_mutex);
    int error = 0;
    if (m_descriptors.count(descriptor) == 0 || Refused(MmapRequest, error)) {
        errno = error != 0 ? error : EBADF;
        return MAP_FAILED;
    }
    const auto channel = m_channels.upper_bound(static_cast<uint64_t>(offset));
    if (offset < 0 || length == 0 || channel == m_channels.begin()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const auto& [handle, window] = *std::prev(channel);
    if (static_cast<uint64_t>(offset) + length > handle + window.size) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    void* const start = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED) {
        return MAP_FAILED;
    }
    m_mappings[reinterpret_cast<uintptr_t>(start)] = {length, handle, static_cast<uint64_t>(offset) - handle};
    return start;
}

int AlmaNode::Munmap(void* address, size_t length)
{
    const std::lock_guard lock(m_mutex);
    const auto mapping = m_mappings.find(reinterpret_cast<uintptr_t>(address));
    if (mapping == m_mappings.end() || mapping->second.length != length) {
        return Fail(EINVAL);
    }
    munmap(address, length);
    m_mappings.erase(mapping);
    return 0;
}

const AlmaNode::Channel* AlmaNode::Resolve(const volatile void* address, uint32_t& vmeAddress) const
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    auto mapping = m_mappings.upper_bound(at);
    if (mapping == m_mappings.begin()) {
        return nullptr;
    }
    mapping = std::prev(mapping);
    const uintptr_t inside = at - mapping->first;
    const auto channel = m_channels.find(mapping->second.handle);
    if (inside + 4 > mapping->second.length || channel == m_channels.end()) {
        return nullptr;
    }
    vmeAddress = static_cast<uint32_t>(channel->second.base + mapping->second.offset + inside);
    return &channel->second;
}

uint32_t AlmaNode::Load32(const volatile void* address)
{
    uint32_t vmeAddress = 0;
    uint32_t modifier = 0;
    {
        const std::lock_guard lock(m_mutex);
        const Channel* const channel = Resolve(address, vmeAddress);
        if (channel == nullptr) {
            return 0xFFFFFFFF;
        }
        modifier = channel->modifier;
    }
    return modifier == CrcsrModifier ? m_crate.LoadCrcsr(vmeAddress & 0xFFFFFF)
                                     : m_crate.LoadA32(modifier, vmeAddress);
}

void AlmaNode::Store32(volatile void* address, uint32_t word)
{
    uint32_t vmeAddress = 0;
    uint32_t modifier = 0;
    {
        const std::lock_guard lock(m_mutex);
        const Channel* const channel = Resolve(address, vmeAddress);
        if (channel == nullptr) {
            return;
        }
        modifier = channel->modifier;
    }
    if (modifier == CrcsrModifier) {
        m_crate.StoreCrcsr(vmeAddress & 0xFFFFFF, word);
    } else {
        m_crate.StoreA32(modifier, vmeAddress, word);
    }
}

std::vector<AlmaNode::DmaTransfer> AlmaNode::DmaJournal() const
{
    const std::lock_guard lock(m_mutex);
    return m_dmaJournal;
}

size_t AlmaNode::Channels() const
{
    const std::lock_guard lock(m_mutex);
    return m_channels.size();
}

size_t AlmaNode::Mappings() const
{
    const std::lock_guard lock(m_mutex);
    return m_mappings.size();
}

size_t AlmaNode::OpenDescriptors() const
{
    const std::lock_guard lock(m_mutex);
    return m_descriptors.size();
}

size_t AlmaNode::DescriptorsKeptAtExec() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_descriptors.begin(), m_descriptors.end(),
                                             [](const auto& entry) { return !entry.second; }));
}

uint32_t AlmaNode::Allocations() const
{
    const std::lock_guard lock(m_mutex);
    return m_allocations;
}

} // namespace vmemodel
