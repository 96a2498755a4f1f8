#pragma once

#include <cstdint>

// The register window of a GLT9066 carrier as the VME bridge functions
// mapped it: the device window (32 KB) with the bridge's interface window at
// 0x8000 and its configuration ROM window at 0x8100. Every word goes through
// the bridge's word access (io_vme_read32, io_vme_write32): a crate mapping
// faults on a direct access. Waits are the device layer's.
class DDrGltWindow
{
public:
    static constexpr uint32_t InterfaceWindow = 0x8000;
    static constexpr uint32_t BurstPortRegister = 0x80D8;
    static constexpr int32_t MezzanineWaitMicroseconds = 30;

    explicit DDrGltWindow(void* regs) : m_regs(static_cast<uint8_t*>(regs)) {}

    bool IsNull() const { return m_regs == nullptr; }
    void* Regs() const { return m_regs; }
    uint32_t Read(uint32_t offset) const;
    void Write(uint32_t offset, uint32_t value) const;
    // A write followed by a wait.
    void Write(uint32_t offset, uint32_t value, int32_t microseconds) const;
    // The mezzanine's accesses: a write, then 30 µs; a read discarded, 30 µs,
    // the read kept, 30 µs.
    void WriteMezzanine(uint32_t offset, uint32_t value) const;
    uint32_t ReadMezzanine(uint32_t offset) const;
    // `words` words between the buffer and the internal register `port`
    // through a VME block transfer at the fixed address; the transfer's
    // result, -1 for a negative count or a missing buffer.
    int32_t BurstWrite(uint32_t port, uint32_t vmeAddress, const uint32_t* buffer, int32_t words) const;
    int32_t BurstRead(uint32_t port, uint32_t vmeAddress, uint32_t* buffer, int32_t words) const;

    // Waits as the device layer does, whatever the length.
    static void Delay(int32_t microseconds);

private:
    uint8_t* m_regs;
};
