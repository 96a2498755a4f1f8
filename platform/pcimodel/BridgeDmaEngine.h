#pragma once

#include <cstdint>
#include <functional>

namespace pcimodel {

class HostMemory;

// Channel 0 of the bridge's DMA engine in scatter/gather mode: it walks a
// chain of descriptors in host memory and moves the module's data from a
// local address into the host buffers they name. The descriptor format
// follows the bridge type: 16-byte descriptors with a local address each
// (type 0), 16-byte descriptors with 64-bit host addresses (type 1) and
// 24-byte descriptors with 64-bit next pointers (type 2).
class BridgeDmaEngine
{
public:
    // Reads count words of the module's local bus, from one address
    // (constant local address) or advancing.
    using LocalRead = std::function<bool(uint32_t address, bool fixed, uint32_t* words, uint32_t count)>;

    struct Chain
    {
        uint32_t bridgeType = 0;
        uint32_t mode = 0;
        uint32_t localAddress = 0;
        uint32_t descriptorPointer = 0;
        uint32_t descriptorPointerHigh = 0;
    };

    static constexpr uint32_t EnableBit = 0x1;
    static constexpr uint32_t StartBit = 0x2;
    static constexpr uint32_t AbortBit = 0x4;
    static constexpr uint32_t ClearInterruptBit = 0x8;
    static constexpr uint32_t DoneBit = 0x10;
    static constexpr uint32_t DoneInterruptEnableBit = 1u << 10;
    static constexpr uint32_t ConstantLocalAddressBit = 1u << 11;

    void Attach(HostMemory* host) { m_host = host; }
    // A stalled engine accepts a start and never ends the transfer.
    void Stall(bool stalled) { m_stalled = stalled; }

    // A write of the command/status register. True when a transfer ended
    // and the done interrupt is due.
    bool WriteCommand(uint32_t value, const Chain& chain, const LocalRead& read);
    uint32_t Status() const;
    bool InterruptActive() const { return m_interruptActive; }
    bool Aborted() const { return m_aborted; }
    bool Faulted() const { return m_faulted; }
    uint32_t Transfers() const { return m_transfers; }

private:
    bool Walk(const Chain& chain, const LocalRead& read);
    bool Move(uint64_t host, uint32_t local, uint32_t bytes, const Chain& chain, const LocalRead& read);
    bool MovePiece(uint64_t host, uint32_t local, uint32_t bytes, const Chain& chain, const LocalRead& read);

    HostMemory* m_host = nullptr;
    bool m_stalled = false;
    bool m_running = false;
    bool m_done = false;
    bool m_aborted = false;
    bool m_faulted = false;
    bool m_interruptActive = false;
    uint32_t m_command = 0;
    uint32_t m_transfers = 0;
    // Bytes of the last local word not yet written to the host.
    uint32_t m_carry = 0;
    uint32_t m_carryBytes = 0;
    uint32_t m_localOffset = 0;
};

} // namespace pcimodel
