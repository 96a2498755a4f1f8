#include "SerialEepromSpi.h"

#include <cstddef>

namespace pcimodel {

namespace {

constexpr uint8_t SpiRead = 0x03;
constexpr uint8_t SpiWrite = 0x02;
constexpr uint8_t SpiWriteEnable = 0x06;
constexpr uint8_t SpiWriteDisable = 0x04;
constexpr uint8_t SpiReadStatus = 0x05;
constexpr uint32_t SpiAddressBytes = 2;

} // namespace

SerialEepromSpi::Lines SerialEepromSpi::ModuleRegisterLines(uint32_t index)
{
    return Lines{1u << 18, 1u << 19, 1u << 17, 1u << 16, 0xFFF00000u, (index + 1) << 20};
}

SerialEepromSpi::Lines SerialEepromSpi::BridgeRegisterLines()
{
    return Lines{1u << 16, 1u << 24, 1u << 26, 1u << 27, 0, 0};
}

SerialEepromSpi::SerialEepromSpi(const Lines& lines) : m_lines(lines)
{
    m_memory.fill(0xFF);
}

void SerialEepromSpi::WriteRegister(uint32_t word)
{
    m_register = word;
    const bool selected =
        (word & m_lines.deselectBit) == 0 && (word & m_lines.selectMask) == m_lines.selectValue;
    Drive(selected, (word & m_lines.clockBit) != 0, (word & m_lines.dataInBit) != 0);
}

uint32_t SerialEepromSpi::ReadRegister() const
{
    return (m_register & ~m_lines.dataOutBit) | (m_dataOut ? m_lines.dataOutBit : 0);
}

void SerialEepromSpi::Drive(bool selected, bool clock, bool dataIn)
{
    if (!selected) {
        if (m_selected) {
            Deselect();
        }
    } else if (!m_selected) {
        Select();
    } else if (clock && !m_clock) {
        RisingEdge(dataIn);
    } else if (!clock && m_clock) {
        FallingEdge();
    }
    m_selected = selected;
    m_clock = clock;
}

void SerialEepromSpi::Select()
{
    m_phase = Phase::Instruction;
    m_shift = 0;
    m_bits = 0;
}

void SerialEepromSpi::Deselect()
{
    // Latched instructions take effect only when chip select rises right
    // after their last bit.
    if (m_phase == Phase::Ignore && m_bits == 0) {
        if (m_instruction == SpiWriteEnable) {
            m_writeEnabled = true;
        } else if (m_instruction == SpiWriteDisable) {
            m_writeEnabled = false;
        }
    } else if (m_phase == Phase::WriteData && m_bits == 0 && !m_pageData.empty()) {
        StartWriteCycle();
    }
    m_phase = Phase::Instruction;
    m_instruction = 0;
    m_dataOut = true;
}

void SerialEepromSpi::RisingEdge(bool bit)
{
    if (m_phase == Phase::Output) {
        return;
    }
    if (m_phase == Phase::Ignore) {
        ++m_bits;
        return;
    }
    m_shift = (m_shift << 1) | (bit ? 1u : 0u);
    if (++m_bits == 8) {
        const auto value = static_cast<uint8_t>(m_shift);
        m_bits = 0;
        m_shift = 0;
        ByteReceived(value);
    }
}

void SerialEepromSpi::FallingEdge()
{
    if (m_phase != Phase::Output) {
        return;
    }
    // The next byte is fetched only when its first bit goes out, so a status
    // read of 8 bits counts as one read.
    if (m_outBits == 8) {
        LoadOutputByte();
    }
    m_dataOut = ((m_outByte >> (7 - m_outBits)) & 1) != 0;
    ++m_outBits;
}

void SerialEepromSpi::ByteReceived(uint8_t value)
{
    switch (m_phase) {
    case Phase::Instruction:
        Instruction(value);
        break;
    case Phase::Address:
        m_address = (m_address << 8) | value;
        if (++m_addressBytes == SpiAddressBytes) {
            m_address %= Bytes;
            if (m_instruction == SpiRead) {
                m_phase = Phase::Output;
                m_outBits = 8;
            } else {
                m_phase = Phase::WriteData;
                m_pageData.clear();
            }
        }
        break;
    case Phase::WriteData:
        m_pageData.push_back(value);
        break;
    case Phase::Output:
    case Phase::Ignore:
        break;
    }
}

void SerialEepromSpi::Instruction(uint8_t value)
{
    m_instruction = value;
    // A busy chip answers nothing but status reads.
    if (m_busy && value != SpiReadStatus) {
        m_instruction = 0;
        m_phase = Phase::Ignore;
        return;
    }
    switch (value) {
    case SpiRead:
        m_phase = Phase::Address;
        m_addressBytes = 0;
        m_address = 0;
        break;
    case SpiWrite:
        m_phase = m_writeEnabled ? Phase::Address : Phase::Ignore;
        m_addressBytes = 0;
        m_address = 0;
        break;
    case SpiReadStatus:
        m_phase = Phase::Output;
        m_outBits = 8;
        break;
    default:
        m_phase = Phase::Ignore;
        break;
    }
}

void SerialEepromSpi::LoadOutputByte()
{
    m_outBits = 0;
    if (m_instruction != SpiReadStatus) {
        m_outByte = m_memory[m_address];
        m_address = (m_address + 1) % Bytes;
        return;
    }
    m_outByte = static_cast<uint8_t>((m_busy ? StatusWriteInProgress : 0) |
                                     (m_writeEnabled ? StatusWriteEnabled : 0));
    if (m_busy && !m_writeNeverEnds && (m_busyLeft == 0 || --m_busyLeft == 0)) {
        EndWriteCycle();
    }
}

void SerialEepromSpi::StartWriteCycle()
{
    m_cycleAddress = m_address;
    m_cycleData.swap(m_pageData);
    m_pageData.clear();
    m_cycles.push_back(WriteCycle{m_cycleAddress, static_cast<uint32_t>(m_cycleData.size())});
    m_busy = true;
    m_busyLeft = m_busyReads;
    if (m_busyLeft == 0 && !m_writeNeverEnds) {
        EndWriteCycle();
    }
}

void SerialEepromSpi::EndWriteCycle()
{
    const uint32_t page = m_cycleAddress - m_cycleAddress % PageBytes;
    for (std::size_t k = 0; k < m_cycleData.size(); ++k) {
        m_memory[page + (m_cycleAddress % PageBytes + k) % PageBytes] = m_cycleData[k];
    }
    m_busy = false;
    m_writeEnabled = false;
}

} // namespace pcimodel
