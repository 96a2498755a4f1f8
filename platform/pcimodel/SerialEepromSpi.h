#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pcimodel {

// A 32,768-byte SPI EEPROM with 64-byte write pages and the standard
// instruction set (read 0x03, write 0x02, write enable 0x06, write disable
// 0x04, read status 0x05 with bit 0 "write in progress" and bit 1 "write
// enabled"; 16-bit addresses), wired to the bits of one 32-bit register.
// It works in SPI mode 0: input is sampled on the rising clock edge, output
// changes on the falling edge. A write is programmed when chip select rises
// after whole data bytes and only while writing is enabled; bytes past the
// end of the page wrap to its start, as on the chip. The write cycle lasts a
// number of status reads, so a driver that does not poll reads stale data.
//
// Faults: a write cycle that never ends (the status keeps reporting a write
// in progress and the page is never stored).
class SerialEepromSpi
{
public:
    static constexpr uint32_t Bytes = 32768;
    static constexpr uint32_t PageBytes = 64;
    static constexpr uint8_t StatusWriteInProgress = 0x01;
    static constexpr uint8_t StatusWriteEnabled = 0x02;

    // Where the lines sit in the register. Chip select is active low; the
    // chip is selected only while the register's select field (selectMask)
    // holds selectValue.
    struct Lines
    {
        uint32_t deselectBit;
        uint32_t clockBit;
        uint32_t dataInBit;
        uint32_t dataOutBit;
        uint32_t selectMask;
        uint32_t selectValue;
    };

    // The module register "EEPROM SPI Register": device `index` answers when
    // bits 20 and up hold index + 1.
    static Lines ModuleRegisterLines(uint32_t index);
    // The PCI bridge's control register 0x6C.
    static Lines BridgeRegisterLines();

    struct WriteCycle
    {
        uint32_t address;
        uint32_t bytes;
    };

    explicit SerialEepromSpi(const Lines& lines);

    void WriteRegister(uint32_t word);
    // The last word written, its data-out bit driven by the chip (high while
    // it is deselected).
    uint32_t ReadRegister() const;

    uint8_t Byte(uint32_t address) const { return m_memory[address % Bytes]; }
    void SetByte(uint32_t address, uint8_t value) { m_memory[address % Bytes] = value; }
    bool IsWriteEnabled() const { return m_writeEnabled; }
    bool IsBusy() const { return m_busy; }
    // The write cycles started, with the first byte address and byte count.
    const std::vector<WriteCycle>& WriteCycles() const { return m_cycles; }

    // How many status reads report a write cycle in progress before it ends.
    void SetBusyStatusReads(uint32_t reads) { m_busyReads = reads; }
    void SetWriteNeverEnds(bool neverEnds) { m_writeNeverEnds = neverEnds; }

private:
    enum class Phase
    {
        Instruction,
        Address,
        WriteData,
        Output,
        Ignore
    };

    void Drive(bool selected, bool clock, bool dataIn);
    void Select();
    void Deselect();
    void RisingEdge(bool bit);
    void FallingEdge();
    void ByteReceived(uint8_t value);
    void Instruction(uint8_t value);
    void LoadOutputByte();
    void StartWriteCycle();
    void EndWriteCycle();

    Lines m_lines;
    std::array<uint8_t, Bytes> m_memory;
    uint32_t m_register = 0;
    bool m_selected = false;
    bool m_clock = false;
    bool m_dataOut = true;
    Phase m_phase = Phase::Instruction;
    uint8_t m_instruction = 0;
    uint32_t m_shift = 0;
    uint32_t m_bits = 0;
    uint32_t m_addressBytes = 0;
    uint32_t m_address = 0;
    uint8_t m_outByte = 0;
    uint32_t m_outBits = 0;
    bool m_writeEnabled = false;
    std::vector<uint8_t> m_pageData;
    bool m_busy = false;
    uint32_t m_busyLeft = 0;
    uint32_t m_busyReads = 1;
    bool m_writeNeverEnds = false;
    uint32_t m_cycleAddress = 0;
    std::vector<uint8_t> m_cycleData;
    std::vector<WriteCycle> m_cycles;
};

} // namespace pcimodel
