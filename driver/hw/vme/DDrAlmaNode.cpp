#include "DDrAlmaNode.h"

#include "DDrIOPort.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>

namespace {

enum : uint32_t
{
    PciChannelAllocRequest = 0x100,
    PciChannelFreeRequest = 0x200,
    VmeChannelAllocRequest = 0x300,
    VmeChannelFreeRequest = 0x400,
    VmeChannelGetIoRequest = 0x500,
    VmeChannelGetMemRequest = 0x600,
    VmeChannelGetNbRequest = 0x700,
    VmeInterruptRequest = 0x900,
    VmeIntControlRequest = 0xA00,
    VmeIntrSetRequest = 0xB00,
    VmeIntrClrRequest = 0xC00,
    VmeIntrWaitRequest = 0xD00,
    VmeSetRwamRequest = 0xE00,
    UserDmaRequest = 0x1100
};

uint64_t Slot(const void* pointer)
{
    return reinterpret_cast<uintptr_t>(pointer);
}

uint64_t Slot(int value)
{
    return static_cast<uint64_t>(static_cast<int64_t>(value));
}

std::atomic<DDrIOPort*> g_processPort{nullptr};

} // namespace

DDrIOPort& DDrAlmaNode::ProcessPort()
{
    DDrIOPort* const port = g_processPort.load();
    return port != nullptr ? *port : DDrIOPort::System();
}

void DDrAlmaNode::SetProcessPort(DDrIOPort* port)
{
    g_processPort.store(port);
}

DDrAlmaNode::~DDrAlmaNode()
{
    Close();
}

bool DDrAlmaNode::Open()
{
    // The node reaches every module of the crate: a program the host starts
    // must not inherit it, nor keep the bridge's file open after this
    // process has closed it.
    if (m_descriptor == -1) {
        m_descriptor = m_port.Open(Path, O_RDWR | O_CLOEXEC);
    }
    return m_descriptor != -1;
}

void DDrAlmaNode::Close()
{
    if (m_descriptor != -1) {
        m_port.Close(m_descriptor);
        m_descriptor = -1;
    }
}

int DDrAlmaNode::Request(uint32_t code, uint64_t* words)
{
    if (m_descriptor == -1) {
        errno = EBADF;
        return -1;
    }
    return m_port.Ioctl(m_descriptor, code, words);
}

int DDrAlmaNode::PciChannelAlloc(const char* name, uint32_t first, uint32_t second, uint32_t third,
                                 uint32_t fourth)
{
    uint64_t words[] = {Slot(name), first, second, third, fourth};
    return Request(PciChannelAllocRequest, words);
}

int DDrAlmaNode::PciChannelFree(int channel)
{
    uint64_t words[] = {Slot(channel)};
    return Request(PciChannelFreeRequest, words);
}

int DDrAlmaNode::VmeChannelAlloc(const char* name, uint32_t base, uint32_t size, uint32_t mode)
{
    uint64_t words[] = {Slot(name), base, size, mode};
    return Request(VmeChannelAllocRequest, words);
}

int DDrAlmaNode::VmeChannelFree(uint32_t channel)
{
    uint64_t words[] = {channel};
    return Request(VmeChannelFreeRequest, words);
}

int DDrAlmaNode::VmeChannelGetIo(void* block)
{
    uint64_t words[] = {Slot(block)};
    return Request(VmeChannelGetIoRequest, words);
}

int DDrAlmaNode::VmeChannelGetMem(void* block)
{
    uint64_t words[] = {Slot(block)};
    return Request(VmeChannelGetMemRequest, words);
}

int DDrAlmaNode::VmeChannelGetNb(int* channels, int* second)
{
    uint64_t words[] = {0, 0};
    const int result = Request(VmeChannelGetNbRequest, words);
    if (result != 0) {
        return result;
    }
    if (channels != nullptr) {
        *channels = static_cast<int>(words[0]);
    }
    if (second != nullptr) {
        *second = static_cast<int>(words[1]);
    }
    return 0;
}

int DDrAlmaNode::VmeInterrupt(int first, int second)
{
    uint64_t words[] = {Slot(first), Slot(second)};
    return Request(VmeInterruptRequest, words);
}

int DDrAlmaNode::VmeIntControl(int level, int on)
{
    uint64_t words[] = {Slot(level), Slot(on)};
    return Request(VmeIntControlRequest, words);
}

int DDrAlmaNode::VmeIntrSet(int vector)
{
    uint64_t words[] = {Slot(vector)};
    return Request(VmeIntrSetRequest, words);
}

int DDrAlmaNode::VmeIntrClr(int handle)
{
    uint64_t words[] = {Slot(handle)};
    return Request(VmeIntrClrRequest, words);
}

int DDrAlmaNode::VmeIntrWait(int handle)
{
    uint64_t words[] = {Slot(handle)};
    return Request(VmeIntrWaitRequest, words);
}

int DDrAlmaNode::VmeSetRwam(int value)
{
    uint64_t words[] = {Slot(value)};
    return Request(VmeSetRwamRequest, words);
}

int DDrAlmaNode::UserDma(uint32_t vmeAddress, void* buffer, uint32_t bytes, uint32_t mode)
{
    uint64_t words[] = {vmeAddress, Slot(buffer), bytes, mode};
    return Request(UserDmaRequest, words);
}

uint8_t* DDrAlmaNode::Mmap(uint64_t offset, size_t length)
{
    if (m_descriptor == -1 || offset > static_cast<uint64_t>(INT64_MAX)) {
        return nullptr;
    }
    void* const window = m_port.Mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_descriptor,
                                     static_cast<int64_t>(offset));
    return window == MAP_FAILED ? nullptr : static_cast<uint8_t*>(window);
}

int DDrAlmaNode::Unmap(void* window, size_t length)
{
    return m_port.Munmap(window, length);
}

uint32_t DDrAlmaNode::Load32(const uint8_t* address) const
{
    return m_port.Load32(address);
}

void DDrAlmaNode::Store32(uint8_t* address, uint32_t value) const
{
    m_port.Store32(address, value);
}
