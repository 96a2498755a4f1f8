#pragma once

#include <array>
#include <cstdint>

namespace pcimodel {

// The bridge's configuration EEPROM: a three-wire serial EEPROM of 256
// 16-bit words with 8-bit addresses (the 93Cx6 instruction set), driven line
// by line. Data are shifted in on the rising clock edge while chip select is
// high; a write is programmed when chip select falls after its 16 data bits,
// and only while writing is enabled.
class SerialEeprom93C66
{
public:
    static constexpr uint32_t Words = 256;

    SerialEeprom93C66();

    void Drive(bool chipSelect, bool clock, bool dataIn);
    bool DataOut() const { return m_dataOut; }

    uint16_t Word(uint32_t address) const { return m_words[address % Words]; }
    void SetWord(uint32_t address, uint16_t value) { m_words[address % Words] = value; }
    bool IsWriteEnabled() const { return m_writeEnabled; }
    uint32_t ProgrammedWords() const { return m_programmed; }

private:
    enum class Phase
    {
        Start,
        Opcode,
        Address,
        ReadData,
        WriteData,
        WritePending,
        Ignore
    };

    void Deselect();
    void Shift(bool bit);
    void EndOfAddress();

    std::array<uint16_t, Words> m_words;
    bool m_chipSelect = false;
    bool m_clock = false;
    bool m_dataOut = true;
    bool m_writeEnabled = false;
    Phase m_phase = Phase::Start;
    uint32_t m_opcode = 0;
    uint32_t m_address = 0;
    uint32_t m_bits = 0;
    uint32_t m_shift = 0;
    uint32_t m_programmed = 0;
};

} // namespace pcimodel
