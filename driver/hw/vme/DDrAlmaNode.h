#pragma once

#include <cstddef>
#include <cstdint>

class DDrIOPort;

// The Alma VME bridge's device node "/dev/almavme" on one descriptor: its
// requests, each given a pointer to its argument words in 64-bit slots (the
// arguments carry pointers), its mappings, and the words of those mappings,
// all through the port that opened it. Results are the requests' own: a
// handle or 0 on success, negative on failure (errno tells why).
class DDrAlmaNode
{
public:
    static constexpr const char* Path = "/dev/almavme";
    static constexpr uint32_t MaxChannels = 8;
    static constexpr uint32_t ChannelEntryBytes = 36;
    static constexpr uint32_t ChannelNameOffset = 0;
    static constexpr uint32_t ChannelHandleOffset = 12;
    static constexpr uint32_t ChannelBaseOffset = 20;

    explicit DDrAlmaNode(DDrIOPort& port) : m_port(port) {}

    // The port through which the process reaches the node: the C library's,
    // or a stand-in's that tests put in place (null puts the C library's
    // back). The bridge functions and drivers made afterwards use it.
    static DDrIOPort& ProcessPort();
    static void SetProcessPort(DDrIOPort* port);
    ~DDrAlmaNode();
    DDrAlmaNode(const DDrAlmaNode&) = delete;
    DDrAlmaNode& operator=(const DDrAlmaNode&) = delete;

    // Opens the node when it is not open; true when it is open.
    bool Open();
    void Close();
    bool IsOpen() const { return m_descriptor != -1; }
    DDrIOPort& Port() const { return m_port; }

    int PciChannelAlloc(const char* name, uint32_t first, uint32_t second, uint32_t third, uint32_t fourth);
    int PciChannelFree(int channel);
    int VmeChannelAlloc(const char* name, uint32_t base, uint32_t size, uint32_t mode);
    int VmeChannelFree(uint32_t channel);
    int VmeChannelGetIo(void* block);
    // The channel table: at most MaxChannels entries of ChannelEntryBytes.
    int VmeChannelGetMem(void* block);
    int VmeChannelGetNb(int* channels, int* second);
    int VmeInterrupt(int first, int second);
    int VmeIntControl(int level, int on);
    int VmeIntrSet(int vector);
    int VmeIntrClr(int handle);
    // Blocks until the interrupt or a signal (negative result).
    int VmeIntrWait(int handle);
    int VmeSetRwam(int value);
    int UserDma(uint32_t vmeAddress, void* buffer, uint32_t bytes, uint32_t mode);

    // Null when the mapping is refused.
    uint8_t* Mmap(uint64_t offset, size_t length);
    int Unmap(void* window, size_t length);
    uint32_t Load32(const uint8_t* address) const;
    void Store32(uint8_t* address, uint32_t value) const;

private:
    int Request(uint32_t code, uint64_t* words);

    DDrIOPort& m_port;
    int m_descriptor = -1;
};
