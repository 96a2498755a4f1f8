#include "BridgeDmaEngine.h"

#include "HostMemory.h"

#include <algorithm>
#include <array>
#include <vector>

namespace pcimodel {

namespace {

// A chain longer than this is taken for a loop in the descriptors.
constexpr uint32_t MaxChainDescriptors = 4096;
constexpr uint32_t Type0EndOfChainBit = 0x2;
constexpr uint32_t WideEndOfChainBit = 0x1;
constexpr uint32_t PieceBytes = 4096;

} // namespace

bool BridgeDmaEngine::WriteCommand(uint32_t value, const Chain& chain, const LocalRead& read)
{
    m_command = value & (EnableBit | StartBit | AbortBit | ClearInterruptBit);
    if ((value & ClearInterruptBit) != 0) {
        m_interruptActive = false;
    }
    if ((value & AbortBit) != 0 && m_running) {
        m_running = false;
        m_aborted = true;
    }
    if ((value & (EnableBit | StartBit)) != (EnableBit | StartBit)) {
        return false;
    }
    m_done = false;
    m_aborted = false;
    if (m_stalled) {
        m_running = true;
        return false;
    }
    m_faulted = !Walk(chain, read);
    m_done = true;
    ++m_transfers;
    m_interruptActive = (chain.mode & DoneInterruptEnableBit) != 0;
    return m_interruptActive;
}

uint32_t BridgeDmaEngine::Status() const
{
    return (m_command & (EnableBit | StartBit)) | (m_done ? DoneBit : 0);
}

bool BridgeDmaEngine::Walk(const Chain& chain, const LocalRead& read)
{
    if (m_host == nullptr) {
        return false;
    }
    const bool wide = chain.bridgeType == 2;
    const uint32_t words = wide ? 6 : 4;
    uint64_t address =
        static_cast<uint64_t>(chain.descriptorPointerHigh) << 32 | (chain.descriptorPointer & ~0xFu);
    m_carryBytes = 0;
    m_localOffset = 0;
    for (uint32_t n = 0; n < MaxChainDescriptors; ++n) {
        std::array<uint8_t, 24> bytes{};
        if (!m_host->Read(address, bytes.data(), words * 4)) {
            return false;
        }
        std::array<uint32_t, 6> word{};
        for (uint32_t i = 0; i < words; ++i) {
            word[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                      static_cast<uint32_t>(bytes[4 * i + 2]) << 16 |
                      static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
        }
        const bool type0 = chain.bridgeType == 0;
        const uint64_t host = type0 ? word[0] : (static_cast<uint64_t>(word[1]) << 32 | word[0]);
        const uint32_t local = type0 ? word[1] : chain.localAddress;
        if (!Move(host, local, word[2], chain, read)) {
            return false;
        }
        if ((word[3] & (type0 ? Type0EndOfChainBit : WideEndOfChainBit)) != 0) {
            return true;
        }
        address = wide ? (static_cast<uint64_t>(word[4]) << 32 | (word[3] & ~0x7u)) : (word[3] & ~0xFu);
    }
    return false;
}

// The count comes from host memory: it is moved a page at a time, each page
// written before the next is read, so a count past the buffer it names
// stops at the first byte the bus cannot reach and is never held whole.
bool BridgeDmaEngine::Move(uint64_t host, uint32_t local, uint32_t bytes, const Chain& chain,
                           const LocalRead& read)
{
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t piece = std::min(bytes - done, PieceBytes);
        if (!MovePiece(host + done, local, piece, chain, read)) {
            return false;
        }
        done += piece;
    }
    return true;
}

// The local bus delivers whole words; a piece that does not end on a word
// boundary keeps the rest of the word for the next piece or descriptor.
bool BridgeDmaEngine::MovePiece(uint64_t host, uint32_t local, uint32_t bytes, const Chain& chain,
                                const LocalRead& read)
{
    const bool fixed = (chain.mode & ConstantLocalAddressBit) != 0;
    std::vector<uint8_t> data;
    data.reserve(bytes);
    for (; m_carryBytes > 0 && data.size() < bytes; --m_carryBytes) {
        data.push_back(static_cast<uint8_t>(m_carry >> (8 * (4 - m_carryBytes))));
    }
    const uint32_t remaining = bytes - static_cast<uint32_t>(data.size());
    std::vector<uint32_t> words((remaining + 3) / 4);
    if (!words.empty() && !read(fixed ? local : local + m_localOffset, fixed, words.data(),
                                static_cast<uint32_t>(words.size()))) {
        return false;
    }
    m_localOffset += static_cast<uint32_t>(words.size()) * 4;
    for (uint32_t i = 0; i < remaining; ++i) {
        data.push_back(static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4))));
    }
    if (remaining % 4 != 0) {
        m_carry = words.back();
        m_carryBytes = 4 - remaining % 4;
    }
    return bytes == 0 || m_host->Write(host, data.data(), bytes);
}

} // namespace pcimodel
