#include "DDrLogicDevEEPROM_SPI_KX826.h"

#include "DDrStatus.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "UTlAttrList.h"
#include "UTlAttrLong.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint32_t Kx826DeselectBit = 1u << 16;
constexpr uint32_t Kx826ClockBit = 1u << 24;
constexpr uint32_t Kx826DataToEepromBit = 1u << 26;
constexpr uint32_t Kx826DataFromEepromBit = 1u << 27;
constexpr uint32_t Kx826LineBits = Kx826DeselectBit | 0x0F000000u;
constexpr uint32_t Kx826LineSettling = 1;
constexpr uint32_t Kx826OpRead = 0x03;
constexpr uint32_t Kx826OpWrite = 0x02;
constexpr uint32_t Kx826OpWriteEnable = 0x06;
constexpr uint32_t Kx826OpWriteDisable = 0x04;
constexpr uint32_t Kx826OpReadStatus = 0x05;
constexpr uint32_t Kx826StatusWriteInProgress = 0x01;
constexpr uint32_t Kx826StatusPolls = 500;
constexpr int32_t Kx826AddressBits = 16;
constexpr uint32_t Kx826BoardIdShift = 24;

bool Kx826IsError(int32_t code)
{
    return DDrStatus(code).GetSeverity() > 1;
}

uint32_t Kx826BitCount(int32_t bits)
{
    return static_cast<uint32_t>(std::clamp(bits, 1, 32));
}

} // namespace

DDrLogicDevEEPROM_SPI_KX826::DDrLogicDevEEPROM_SPI_KX826(UTlAttrList& attributes, HW_Control* control)
    : m_attributes(attributes),
      m_eeprom1Size(std::make_unique<UTlAttrLong>(
          Values, "m_eeprom1Size", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
          static_cast<int32_t>(static_cast<uint32_t>(control->GetBoardId()) << Kx826BoardIdShift),
          "eeprom1Size")),
      m_list(*control)
{
    m_attributes.AddAttribute(m_eeprom1Size.get());
}

DDrLogicDevEEPROM_SPI_KX826::~DDrLogicDevEEPROM_SPI_KX826()
{
    m_attributes.RemoveAttribute(m_eeprom1Size.get());
}

void DDrLogicDevEEPROM_SPI_KX826::WriteLines(uint32_t word)
{
    m_list.XListAdd(BridgeRegister, HW_Control::WriteIfc, word);
}

void DDrLogicDevEEPROM_SPI_KX826::Wait(uint32_t microseconds)
{
    m_list.XListAdd(0u, HW_Control::Wait1us, microseconds);
}

int32_t DDrLogicDevEEPROM_SPI_KX826::Prepare()
{
    uint32_t value = 0;
    m_list.XListAdd(BridgeRegister, HW_Control::ReadIfc, 1);
    const int32_t returned = m_list.XListExe(&value, true);
    const int32_t code = m_list.XListStatus().GetCode();
    if (Kx826IsError(code)) {
        return code;
    }
    if (returned < 1) {
        return MORVANE_ERROR_IO_READ;
    }
    m_control = value & ~Kx826LineBits;
    return 0;
}

void DDrLogicDevEEPROM_SPI_KX826::BitOut(bool bit)
{
    const uint32_t word = m_control | (bit ? Kx826DataToEepromBit : 0);
    WriteLines(word);
    Wait(Kx826LineSettling);
    WriteLines(word | Kx826ClockBit);
    Wait(Kx826LineSettling);
}

void DDrLogicDevEEPROM_SPI_KX826::Instruction(uint32_t opcode)
{
    WriteLines(m_control | Kx826DeselectBit);
    Wait(Kx826LineSettling);
    WriteLines(m_control);
    Wait(Kx826LineSettling);
    DataOut(opcode, 8);
}

void DDrLogicDevEEPROM_SPI_KX826::DataOut(uint32_t value, int32_t bits)
{
    for (uint32_t bit = Kx826BitCount(bits); bit-- > 0;) {
        BitOut(((value >> bit) & 1) != 0);
    }
}

void DDrLogicDevEEPROM_SPI_KX826::BitIn()
{
    WriteLines(m_control);
    Wait(Kx826LineSettling);
    WriteLines(m_control | Kx826ClockBit);
    Wait(Kx826LineSettling);
    m_list.XListAdd(BridgeRegister, HW_Control::ReadIfc, 1);
    Wait(Kx826LineSettling);
}

int32_t DDrLogicDevEEPROM_SPI_KX826::DataIn(int32_t bits, uint32_t& value)
{
    const uint32_t count = Kx826BitCount(bits);
    for (uint32_t k = 0; k < count; ++k) {
        BitIn();
    }
    WriteLines(m_control | Kx826DeselectBit);
    // The words of at most 32 bits need no allocation: one that failed
    // after the bits were queued would leave them for the next list.
    std::array<uint32_t, 32> words{};
    const auto returned = static_cast<uint32_t>(m_list.XListExe(words.data(), true));
    const int32_t code = m_list.XListStatus().GetCode();
    if (Kx826IsError(code)) {
        return code;
    }
    if (returned < count) {
        return MORVANE_ERROR_IO_READ;
    }
    value = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t word = words[k];
        value = (value << 1) | ((word & Kx826DataFromEepromBit) != 0 ? 1u : 0u);
    }
    return 0;
}

int32_t DDrLogicDevEEPROM_SPI_KX826::DeselectExecute()
{
    WriteLines(m_control | Kx826DeselectBit);
    m_list.XListExe(nullptr, true);
    const int32_t code = m_list.XListStatus().GetCode();
    return Kx826IsError(code) ? code : 0;
}

int32_t DDrLogicDevEEPROM_SPI_KX826::GetConf(int32_t* values, uint32_t count)
{
    if (values == nullptr && count > 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (const int32_t code = Prepare(); code != 0) {
        return code;
    }
    // A read of the whole EEPROM fills the last value too: a client that
    // reads the image, changes it and writes it back must not write its
    // array's stale last word over the one the EEPROM holds.
    const auto size = static_cast<uint32_t>(std::clamp(m_eeprom1Size->Get(), 0, Values));
    const uint32_t toRead = std::min(count, size);
    for (uint32_t i = 0; i < toRead; ++i) {
        Instruction(Kx826OpRead);
        DataOut(4 * i, Kx826AddressBits);
        uint32_t value = 0;
        if (const int32_t code = DataIn(32, value); code != 0) {
            return code;
        }
        values[i] = static_cast<int32_t>(value);
    }
    return 0;
}

int32_t DDrLogicDevEEPROM_SPI_KX826::PutConf(const int32_t* values, uint32_t count)
{
    if (values == nullptr && count > 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    if (const int32_t code = Prepare(); code != 0) {
        return code;
    }
    const uint32_t toWrite = std::min(count, static_cast<uint32_t>(Values));
    int32_t code = 0;
    for (uint32_t i = 0; i < toWrite && code == 0; ++i) {
        code = WriteValue(i, static_cast<uint32_t>(values[i]));
    }
    Instruction(Kx826OpWriteDisable);
    const int32_t disabled = DeselectExecute();
    return code != 0 ? code : disabled;
}

int32_t DDrLogicDevEEPROM_SPI_KX826::WriteValue(uint32_t index, uint32_t value)
{
    Instruction(Kx826OpWriteEnable);
    if (const int32_t code = DeselectExecute(); code != 0) {
        return code;
    }
    Instruction(Kx826OpWrite);
    DataOut(4 * index, Kx826AddressBits);
    DataOut(value, 32);
    if (const int32_t code = DeselectExecute(); code != 0) {
        return code;
    }
    return WaitWhileWriting();
}

int32_t DDrLogicDevEEPROM_SPI_KX826::WaitWhileWriting()
{
    for (uint32_t poll = 0; poll < Kx826StatusPolls; ++poll) {
        Instruction(Kx826OpReadStatus);
        uint32_t status = 0;
        if (const int32_t code = DataIn(8, status); code != 0) {
            return code;
        }
        if ((status & Kx826StatusWriteInProgress) == 0) {
            return 0;
        }
    }
    // A value still being written after every poll has not been stored.
    return MORVANE_ERROR_IO_WRITE;
}
