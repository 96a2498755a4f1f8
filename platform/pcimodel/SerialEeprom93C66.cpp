#include "SerialEeprom93C66.h"

namespace pcimodel {

namespace {

constexpr uint32_t OpcodeBits = 2;
constexpr uint32_t AddressBits = 8;
constexpr uint32_t DataBits = 16;
constexpr uint32_t OpcodeRead = 2;
constexpr uint32_t OpcodeWrite = 1;
constexpr uint32_t OpcodeSpecial = 0;
// The two top address bits of the special opcode select its instruction.
constexpr uint32_t SpecialWriteEnable = 3;
constexpr uint32_t SpecialWriteDisable = 0;

} // namespace

SerialEeprom93C66::SerialEeprom93C66()
{
    m_words.fill(0xFFFF);
}

void SerialEeprom93C66::Drive(bool chipSelect, bool clock, bool dataIn)
{
    if (!chipSelect) {
        if (m_chipSelect) {
            Deselect();
        }
    } else {
        if (!m_chipSelect) {
            m_phase = Phase::Start;
        } else if (clock && !m_clock) {
            Shift(dataIn);
        }
    }
    m_chipSelect = chipSelect;
    m_clock = clock;
}

void SerialEeprom93C66::Deselect()
{
    if (m_phase == Phase::WritePending && m_writeEnabled) {
        m_words[m_address] = static_cast<uint16_t>(m_shift);
        ++m_programmed;
    }
    m_phase = Phase::Start;
    m_dataOut = true;
}

void SerialEeprom93C66::Shift(bool bit)
{
    switch (m_phase) {
    case Phase::Start:
        if (bit) {
            m_phase = Phase::Opcode;
            m_opcode = 0;
            m_bits = 0;
        }
        break;
    case Phase::Opcode:
        m_opcode = (m_opcode << 1) | (bit ? 1 : 0);
        if (++m_bits == OpcodeBits) {
            m_phase = Phase::Address;
            m_address = 0;
            m_bits = 0;
        }
        break;
    case Phase::Address:
        m_address = (m_address << 1) | (bit ? 1 : 0);
        if (++m_bits == AddressBits) {
            EndOfAddress();
        }
        break;
    case Phase::ReadData:
        m_dataOut = (m_shift & 0x8000) != 0;
        m_shift = (m_shift << 1) & 0xFFFF;
        if (++m_bits == DataBits) {
            // Reading on past the last bit continues with the next word.
            m_address = (m_address + 1) % Words;
            m_shift = m_words[m_address];
            m_bits = 0;
        }
        break;
    case Phase::WriteData:
        m_shift = ((m_shift << 1) | (bit ? 1 : 0)) & 0xFFFF;
        if (++m_bits == DataBits) {
            m_phase = Phase::WritePending;
        }
        break;
    case Phase::WritePending:
    case Phase::Ignore:
        break;
    }
}

void SerialEeprom93C66::EndOfAddress()
{
    m_bits = 0;
    m_shift = 0;
    if (m_opcode == OpcodeRead) {
        m_phase = Phase::ReadData;
        m_shift = m_words[m_address];
        m_dataOut = false; // the dummy zero that precedes the data
    } else if (m_opcode == OpcodeWrite) {
        m_phase = Phase::WriteData;
    } else {
        if (m_opcode == OpcodeSpecial) {
            const uint32_t instruction = m_address >> (AddressBits - 2);
            if (instruction == SpecialWriteEnable) {
                m_writeEnabled = true;
            } else if (instruction == SpecialWriteDisable) {
                m_writeEnabled = false;
            }
        }
        m_phase = Phase::Ignore;
    }
}

} // namespace pcimodel
