#include "DDrGltEeprom.h"

#include "MvStatusCodes.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t ClockRepeats = 8;
constexpr int32_t StatusPolls = 500;
constexpr std::array<int32_t, 7> FieldBytes{16, 12, 12, 12, 12, 12, 20};
constexpr std::array<int32_t, 7> FieldText{0, 17, 30, 43, 56, 69, 82};

} // namespace

int32_t DDrGltEeprom::Check(int32_t address, const void* words, int32_t length) const
{
    if (m_window.IsNull() || address < 0 || length < 0 || (words == nullptr && length > 0)) {
        return -1;
    }
    if (address > Bytes || address % 4 != 0) {
        return UD_ERROR_EEPROM_INVALID_ADDRESS;
    }
    if (length > Bytes || length % 4 != 0 || address + length > Bytes) {
        return UD_ERROR_EEPROM_INVALID_SIZE;
    }
    return 0;
}

void DDrGltEeprom::SendBit(uint32_t bit) const
{
    const uint32_t data = bit != 0 ? DataToEeprom : 0;
    for (int32_t i = 0; i < ClockRepeats; ++i) {
        Drive(data);
    }
    for (int32_t i = 0; i < ClockRepeats; ++i) {
        Drive(data | ClockBit);
    }
}

void DDrGltEeprom::WriteOpCode(uint32_t code) const
{
    Drive(DeselectBit);
    DDrGltWindow::Delay(1);
    Drive(0);
    DDrGltWindow::Delay(1);
    WriteData(code, 8);
}

void DDrGltEeprom::WriteData(uint32_t value, int32_t bitCount) const
{
    for (int32_t bit = std::min(bitCount, 32) - 1; bit >= 0; --bit) {
        SendBit((value >> bit) & 1);
    }
}

uint32_t DDrGltEeprom::ReadData(int32_t bitCount) const
{
    uint32_t value = 0;
    for (int32_t bit = 0; bit < std::min(bitCount, 32); ++bit) {
        Drive(0);
        DDrGltWindow::Delay(1);
        Drive(ClockBit);
        DDrGltWindow::Delay(1);
        value = (value << 1) | ((m_window.Read(LineRegister) & DataFromEeprom) != 0 ? 1 : 0);
    }
    return value;
}

int32_t DDrGltEeprom::Read(int32_t address, uint32_t* words, int32_t length) const
{
    const int32_t checked = Check(address, words, length);
    if (checked != 0) {
        return checked;
    }
    WriteOpCode(ReadCode);
    WriteData(static_cast<uint32_t>(address), 16);
    for (int32_t word = 0; word < length / 4; ++word) {
        words[word] = ReadData(32);
    }
    return 0;
}

int32_t DDrGltEeprom::Write(int32_t address, const uint32_t* words, int32_t length) const
{
    const int32_t checked = Check(address, words, length);
    if (checked != 0) {
        return checked;
    }
    int32_t result = 0;
    int32_t written = 0;
    while (written < length) {
        const int32_t current = address + written;
        const int32_t part = std::min(PageBytes - current % PageBytes, length - written);
        WriteOpCode(WriteEnable);
        Drive(DeselectBit);
        WriteOpCode(WriteCode);
        WriteData(static_cast<uint32_t>(current), 16);
        for (int32_t word = 0; word < part / 4; ++word) {
            WriteData(words[written / 4 + word], 32);
        }
        Drive(0);
        Drive(DeselectBit);
        bool busy = true;
        for (int32_t poll = 0; busy && poll < StatusPolls; ++poll) {
            WriteOpCode(ReadStatus);
            busy = (ReadData(8) & 1) != 0;
            DDrGltWindow::Delay(10);
        }
        if (busy) {
            result = UD_ERROR_EEPROM_WRITE_TIMEOUT;
        }
        written += part;
    }
    WriteOpCode(WriteDisable);
    Drive(DeselectBit);
    return result;
}

int32_t DDrGltEeprom::ReadIdentification(char* text, int32_t length) const
{
    if (m_window.IsNull() || text == nullptr) {
        return -1;
    }
    if (length <= 102) {
        return UD_ERROR_IDENTIFICATION_SIZE;
    }
    std::array<uint32_t, IdentificationBytes / 4> words{};
    const int32_t read = Read(IdentificationAddress, words.data(), IdentificationBytes);
    if (read != 0) {
        return read;
    }
    if (words[0] != IdentificationMarker) {
        return UD_ERROR_IDENTIFICATION_ABSENT;
    }
    int32_t byte = 4;
    for (size_t field = 0; field < FieldBytes.size(); ++field) {
        char* const out = text + FieldText[field];
        for (int32_t i = 0; i < FieldBytes[field]; ++i, ++byte) {
            // Each word's bytes least significant first: the characters of
            // every four EEPROM bytes come reversed.
            const uint32_t word = words[byte / 4];
            out[i] = static_cast<char>((word >> (8 * (byte % 4))) & 0xFF);
        }
        out[FieldBytes[field]] = '\0';
    }
    return 0;
}

int32_t DDrGltEeprom::WriteDdr2Caliber(const uint32_t* record) const
{
    return record == nullptr ? -1 : Write(Ddr2CaliberAddress, record, Ddr2CaliberWords * 4);
}

int32_t DDrGltEeprom::ReadDdr2Caliber(uint32_t* record) const
{
    return record == nullptr ? -1 : Read(Ddr2CaliberAddress, record, Ddr2CaliberWords * 4);
}
