#include "DDrLogicDevEEPROM_SPI.h"

#include "DDrIOInterface.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr uint32_t SpiDataFromEepromBit = 1u << 16;
constexpr uint32_t SpiDataToEepromBit = 1u << 17;
constexpr uint32_t SpiDeselectBit = 1u << 18;
constexpr uint32_t SpiClockBit = 1u << 19;
constexpr uint32_t SpiSelectShift = 20;
constexpr uint32_t SpiLineSettling = 1;
constexpr uint32_t SpiOpRead = 0x03;
constexpr uint32_t SpiOpWrite = 0x02;
constexpr uint32_t SpiOpWriteEnable = 0x06;
constexpr uint32_t SpiOpWriteDisable = 0x04;
constexpr uint32_t SpiOpReadStatus = 0x05;
constexpr uint32_t SpiStatusWriteInProgress = 0x01;
constexpr uint32_t SpiStatusPolls = 500;
constexpr int32_t SpiAddressBits = 16;
constexpr int32_t SpiMemoryBytes = 32768;
constexpr int32_t SpiPageBytes = 64;

bool SpiIsError(int32_t code)
{
    return DDrStatus(code).GetSeverity() > 1;
}

// The bits a data size moves: 0 counts as 1, more than 32 as 32.
uint32_t SpiBitCount(int32_t bits)
{
    const int64_t magnitude = bits < 0 ? -static_cast<int64_t>(bits) : bits;
    return magnitude == 0 ? 1 : static_cast<uint32_t>(std::min<int64_t>(magnitude, 32));
}

bool SpiIsDataSize(int32_t size)
{
    switch (size) {
    case 8:
    case 16:
    case 24:
    case 32:
    case -8:
    case -16:
    case -24:
        return true;
    default:
        return false;
    }
}

// The bits of a value that a data size stores: the low ones, or the high
// ones for a negative size.
uint32_t SpiStoredBits(int32_t value, int32_t dataSize)
{
    const uint32_t bits = SpiBitCount(dataSize);
    const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : dataSize >= 0 ? (1u << bits) - 1 : ~0u << (32 - bits);
    return static_cast<uint32_t>(value) & mask;
}

// The EEPROM bytes of the values, most significant first.
std::vector<uint8_t> SpiBytesOf(const int32_t* values, uint32_t count, int32_t dataSize)
{
    const uint32_t bytesPerValue = SpiBitCount(dataSize) / 8;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(count) * bytesPerValue);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t value = SpiStoredBits(values[i], dataSize);
        const uint32_t top = dataSize < 0 ? 24 : 8 * (bytesPerValue - 1);
        for (uint32_t k = 0; k < bytesPerValue; ++k) {
            bytes.push_back(static_cast<uint8_t>(value >> (top - 8 * k)));
        }
    }
    return bytes;
}

} // namespace

DDrLogicDevEEPROM_SPI::DDrLogicDevEEPROM_SPI(int32_t index, const Type& type, HW_Control* control)
    : m_list(*control), m_type(type), m_base((static_cast<uint32_t>(index) + 1) << SpiSelectShift),
      m_register(std::make_unique<HW_Reg32Bit>(control, "EEPROM SPI Register", RegisterAddress))
{
    DeselectExecute();
}

DDrLogicDevEEPROM_SPI::~DDrLogicDevEEPROM_SPI() = default;

int32_t DDrLogicDevEEPROM_SPI::GetMemorySizeInBytes(const Type&)
{
    return SpiMemoryBytes;
}

int32_t DDrLogicDevEEPROM_SPI::GetMemorySizeInLong()
{
    return SpiMemoryBytes / 4;
}

int32_t DDrLogicDevEEPROM_SPI::GetWritePageSizeInBytes(const Type&)
{
    return SpiPageBytes;
}

void DDrLogicDevEEPROM_SPI::WriteLines(uint32_t word)
{
    m_list.XListAdd(*m_register, HW_Control::WriteDev, word);
}

void DDrLogicDevEEPROM_SPI::Wait(uint32_t microseconds)
{
    m_list.XListAdd(0u, HW_Control::Wait1us, microseconds);
}

void DDrLogicDevEEPROM_SPI::BitOut(bool bit)
{
    // The repetitions stretch each clock phase.
    const uint32_t word = m_base | (bit ? SpiDataToEepromBit : 0);
    for (uint32_t i = 0; i < m_clockRepetitions; ++i) {
        WriteLines(word);
    }
    for (uint32_t i = 0; i < m_clockRepetitions; ++i) {
        WriteLines(word | SpiClockBit);
    }
}

void DDrLogicDevEEPROM_SPI::Instruction(uint32_t opcode)
{
    WriteLines(m_base | SpiDeselectBit);
    Wait(SpiLineSettling);
    WriteLines(m_base);
    Wait(SpiLineSettling);
    DataOut(opcode, 8);
}

void DDrLogicDevEEPROM_SPI::DataOut(uint32_t value, int32_t bits)
{
    const uint32_t count = SpiBitCount(bits);
    const uint32_t first = bits >= 0 ? count - 1 : 31;
    for (uint32_t k = 0; k < count; ++k) {
        BitOut(((value >> (first - k)) & 1) != 0);
    }
}

void DDrLogicDevEEPROM_SPI::BitIn()
{
    WriteLines(m_base);
    Wait(SpiLineSettling);
    WriteLines(m_base | SpiClockBit);
    Wait(SpiLineSettling);
    m_list.XListAdd(*m_register, HW_Control::ReadDev, 1);
    Wait(SpiLineSettling);
}

int32_t DDrLogicDevEEPROM_SPI::DataIn(int32_t bits, uint32_t& value)
{
    const uint32_t count = SpiBitCount(bits);
    for (uint32_t k = 0; k < count; ++k) {
        BitIn();
    }
    // The words of at most 32 bits need no allocation: one that failed
    // after the bits were queued would leave them for the next list.
    std::array<uint32_t, 32> words{};
    const auto returned = static_cast<uint32_t>(m_list.XListExe(words.data(), true));
    const int32_t code = m_list.XListStatus().GetCode();
    if (SpiIsError(code)) {
        return code;
    }
    if (returned < count) {
        return MORVANE_ERROR_IO_READ;
    }
    value = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t word = words[k];
        value = (value << 1) | ((word & SpiDataFromEepromBit) != 0 ? 1u : 0u);
    }
    if (bits < 0 && count < 32) {
        value <<= 32 - count;
    }
    return 0;
}

int32_t DDrLogicDevEEPROM_SPI::DeselectExecute()
{
    WriteLines(m_base | SpiDeselectBit);
    m_list.XListExe(nullptr, true);
    const int32_t code = m_list.XListStatus().GetCode();
    return SpiIsError(code) ? code : 0;
}

int32_t DDrLogicDevEEPROM_SPI::CheckArguments(int32_t address, uint32_t count, int32_t dataSize) const
{
    // In 64 bits: no address or size may wrap into the valid range.
    const int64_t byteAddress = 4 * static_cast<int64_t>(address);
    if (byteAddress < 0 || byteAddress >= SpiMemoryBytes) {
        return VI_ERROR_PARAMETER3;
    }
    const int64_t size = dataSize < 0 ? -static_cast<int64_t>(dataSize) : dataSize;
    if (byteAddress + static_cast<int64_t>(count) * size / 8 > SpiMemoryBytes) {
        return VI_ERROR_PARAMETER4;
    }
    return SpiIsDataSize(dataSize) ? 0 : VI_ERROR_PARAMETER5;
}

int32_t DDrLogicDevEEPROM_SPI::Read(int32_t address, uint32_t count, int32_t dataSize, int32_t* values)
{
    const bool logging = DDrLog::IsRegistersLogEnabled();
    int32_t code = 0;
    try {
        if (logging) {
            DDrLogReg(nullptr, "--- EEPROM SPI: Read at address: %d, size : %d, dataSize: %d ---\n", address,
                      static_cast<int32_t>(count), dataSize);
            // The bit-level traffic of a read would drown the log.
            DDrLog::SetIsRegLogEnabled(false);
        }
        code = ReadValues(address, count, dataSize, values);
    } catch (...) {
        // A read that ran out of memory must not leave the process's
        // register log off.
        if (logging) {
            DDrLog::SetIsRegLogEnabled(true);
        }
        throw;
    }
    if (logging) {
        DDrLog::SetIsRegLogEnabled(true);
        if (!SpiIsError(code)) {
            DDrLogReg(nullptr, "---------------------------------------------------------------------\n");
        }
    }
    return code;
}

int32_t DDrLogicDevEEPROM_SPI::ReadValues(int32_t address, uint32_t count, int32_t dataSize, int32_t* values)
{
    if (const int32_t code = CheckArguments(address, count, dataSize); code != 0) {
        return code;
    }
    if (values == nullptr && count > 0) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    Instruction(SpiOpRead);
    DataOut(4 * static_cast<uint32_t>(address), SpiAddressBits);
    if (const int32_t code = m_list.XListWriteFixedAddress().GetCode(); code != 0) {
        return code;
    }
    // The chip stays selected until the next instruction.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value = 0;
        if (const int32_t code = DataIn(dataSize, value); code != 0) {
            return code;
        }
        values[i] = static_cast<int32_t>(value);
    }
    return 0;
}

int32_t DDrLogicDevEEPROM_SPI::Write(int32_t address, uint32_t count, int32_t dataSize, const Verify& verify,
                                     const int32_t* values)
{
    if (const int32_t code = CheckArguments(address, count, dataSize); code != 0) {
        return code;
    }
    if (static_cast<uint64_t>(count) * SpiBitCount(dataSize) / 8 == 0) {
        return VI_ERROR_PARAMETER4;
    }
    if (values == nullptr) {
        return MORVANE_ERROR_DATA_ARRAY;
    }
    // Boards forward clients' requests here: the contents change only with
    // the service key given.
    if (DDrIOInterface::Get()->IsSafetyLockOn()) {
        return MORVANE_ERROR_NO_ACCESS;
    }
    const std::vector<uint8_t> bytes = SpiBytesOf(values, count, dataSize);
    const auto start = 4 * static_cast<uint32_t>(address);
    const auto total = static_cast<uint32_t>(bytes.size());
    int32_t code = 0;
    for (uint32_t done = 0; done < total && code == 0;) {
        const uint32_t position = start + done;
        const uint32_t chunk = std::min(SpiPageBytes - position % SpiPageBytes, total - done);
        code = WritePage(position, bytes.data() + done, chunk);
        done += chunk;
    }
    Instruction(SpiOpWriteDisable);
    const int32_t disabled = DeselectExecute();
    if (code == 0) {
        code = disabled;
    }
    if (code == 0 && verify.verify == 1) {
        code = Verified(address, count, dataSize, values);
    }
    return code;
}

int32_t DDrLogicDevEEPROM_SPI::WritePage(uint32_t byteAddress, const uint8_t* bytes, uint32_t count)
{
    Instruction(SpiOpWriteEnable);
    if (const int32_t code = DeselectExecute(); code != 0) {
        return code;
    }
    Instruction(SpiOpWrite);
    DataOut(byteAddress, SpiAddressBits);
    for (uint32_t k = 0; k < count; ++k) {
        DataOut(bytes[k], 8);
    }
    WriteLines(m_base);
    WriteLines(m_base | SpiDeselectBit);
    if (const int32_t code = m_list.XListWriteFixedAddress().GetCode(); code != 0) {
        return code;
    }
    return WaitWhileWriting();
}

int32_t DDrLogicDevEEPROM_SPI::WaitWhileWriting()
{
    for (uint32_t poll = 0; poll < SpiStatusPolls; ++poll) {
        Instruction(SpiOpReadStatus);
        uint32_t status = 0;
        if (const int32_t code = DataIn(8, status); code != 0) {
            return code;
        }
        if ((status & SpiStatusWriteInProgress) == 0) {
            return 0;
        }
    }
    // A write still in progress after every poll has not been stored.
    return MORVANE_ERROR_IO_WRITE;
}

int32_t DDrLogicDevEEPROM_SPI::Verified(int32_t address, uint32_t count, int32_t dataSize,
                                        const int32_t* values)
{
    std::vector<int32_t> readBack(count);
    if (const int32_t code = Read(address, count, dataSize, readBack.data()); code != 0) {
        return code;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(readBack[i]) != SpiStoredBits(values[i], dataSize)) {
            return MORVANE_ERROR_IO_WRITE;
        }
    }
    return 0;
}
