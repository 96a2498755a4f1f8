#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jtagkit {

// The kit's ".vme" file, big-endian throughout:
//   offset  0  6 bytes  "KITVME"
//   offset  6  2 bytes  format version (1)
//   offset  8  4 bytes  body length in bytes
//   offset 12  4 bytes  CRC-32 (IEEE 802.3) of the body
//   offset 16           body: records, the last one End
// Records (one opcode byte, then its operands):
//   End      0x00
//   Scan     0x01  flags (bit 0 instruction register, bit 1 compare TDO,
//                  bit 2 mask given), bit count (4 bytes), TDI bytes, then
//                  the expected-TDO and mask bytes when flagged, each field
//                  ceil(bits / 8) bytes, scan bit i in bit i % 8 of byte
//                  i / 8; then the exit move (as Move without its opcode).
//                  The scan starts in Shift-IR or Shift-DR and shifts its
//                  last bit with TMS high.
//   Move     0x02  pulse count (1 byte, at most 32), TMS values (4 bytes,
//                  the first pulse in bit 31)
//   Clocks   0x03  count (4 bytes): TCK pulses with TMS as it stands
//   Wait     0x04  microseconds (4 bytes)
//   Trst     0x05  level (1 byte)
struct Format
{
    static constexpr char Magic[6] = {'K', 'I', 'T', 'V', 'M', 'E'};
    static constexpr uint16_t Version = 1;
    static constexpr size_t HeaderBytes = 16;
    // Files above this size are refused before they are read.
    static constexpr uint32_t MaxBodyBytes = 64u << 20;
    static constexpr uint32_t MaxScanBits = 1u << 24;
    static constexpr uint8_t MaxMovePulses = 32;
    static constexpr uint32_t MaxClocks = 1u << 28;

    enum Opcode : uint8_t
    {
        End = 0x00,
        Scan = 0x01,
        Move = 0x02,
        Clocks = 0x03,
        Wait = 0x04,
        Trst = 0x05
    };
    enum ScanFlags : uint8_t
    {
        Instruction = 0x01,
        Compare = 0x02,
        MaskGiven = 0x04
    };

    static uint32_t Crc32(const uint8_t* data, size_t size);
};

// Builds a body record by record and the whole file around it.
class Writer
{
public:
    void Byte(uint8_t value) { m_body.push_back(value); }
    size_t Size() const { return m_body.size(); }
    void Word(uint32_t value);
    void Bits(const std::vector<bool>& bits);
    void Move(const std::vector<bool>& tms);
    std::vector<uint8_t> File() const;

private:
    std::vector<uint8_t> m_body;
};

} // namespace jtagkit
