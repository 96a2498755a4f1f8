#include "TRcSerializedCal.h"

#include "MvStatusCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t serializedBoardTag = 0xE0000000;
constexpr uint32_t serializedGenChannelTag = 0xE0010000;
constexpr uint32_t serializedDigChannelTag = 0xE0020000;
constexpr std::size_t serializedBoardWords = 10;
constexpr std::size_t serializedWordsPerChannel = 5;
constexpr int32_t serializedGainMax = 0xFFFF;
constexpr int32_t serializedOffsetMin = -0x8000;
constexpr int32_t serializedOffsetMax = 0x7FFF;

uint32_t SerializedGain(int32_t value)
{
    return static_cast<uint32_t>(std::clamp(value, 0, serializedGainMax));
}

// Offsets are signed DAC-code deltas: two's complement in the low half.
uint32_t SerializedOffset(int32_t value)
{
    return static_cast<uint16_t>(
        static_cast<int16_t>(std::clamp(value, serializedOffsetMin, serializedOffsetMax)));
}

bool SerializedOffsetClipped(int32_t value)
{
    return value < serializedOffsetMin || value > serializedOffsetMax;
}

int32_t SerializedSignedOffset(uint32_t word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFFu));
}

uint32_t SerializedByte(int8_t value, int shift)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(value)) << shift;
}

int8_t SerializedSignedByte(uint32_t word, int shift)
{
    return static_cast<int8_t>(static_cast<uint8_t>(word >> shift));
}

uint32_t SerializedNibble(int8_t value, int shift)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(value)) & 0xFu) << shift;
}

int8_t SerializedSignedNibble(uint32_t word, int shift)
{
    const int32_t nibble = static_cast<int32_t>((word >> shift) & 0xFu);
    return static_cast<int8_t>(nibble >= 8 ? nibble - 16 : nibble);
}

} // namespace

TRcSerializedCal::TRcSerializedCal(int32_t channelCount, Version version)
    : channelCount(std::max(channelCount, 0)), version(version),
      words(serializedBoardWords + serializedWordsPerChannel * static_cast<std::size_t>(this->channelCount),
            0u)
{}

uint32_t TRcSerializedCal::Tag(uint32_t kind) const
{
    return kind | static_cast<uint32_t>(version);
}

std::size_t TRcSerializedCal::SlotWord(int32_t channel) const
{
    return serializedBoardWords + serializedWordsPerChannel * static_cast<std::size_t>(channel);
}

int32_t TRcSerializedCal::CheckSlot(int32_t channel, const void* info) const
{
    if (channel < 0 || channel >= channelCount)
        return VI_ERROR_PARAMETER1;
    if (info == nullptr)
        return VI_ERROR_PARAMETER2;
    return VI_SUCCESS;
}

int32_t TRcSerializedCal::SetBoardCal(const BoardCalInfo* info)
{
    if (info == nullptr)
        return VI_ERROR_PARAMETER1;
    words[0] = Tag(serializedBoardTag);
    for (std::size_t record = 0; record < info->ddr2.size(); ++record) {
        for (std::size_t k = 0; k < 4; ++k) {
            // Two lanes a word, the first value in the most significant byte.
            const GEnMemoryDDR2DelayPerByte& first = info->ddr2[record][static_cast<int32_t>(2 * k)];
            const GEnMemoryDDR2DelayPerByte& second = info->ddr2[record][static_cast<int32_t>(2 * k + 1)];
            words[1 + 4 * record + k] = SerializedByte(first.x, 24) | SerializedByte(first.y, 16) |
                                        SerializedByte(second.x, 8) | SerializedByte(second.y, 0);
        }
    }
    words[9] = 0;
    return VI_SUCCESS;
}

int32_t TRcSerializedCal::GetBoardCal(BoardCalInfo* info) const
{
    if (info == nullptr)
        return VI_ERROR_PARAMETER1;
    if (words[0] != Tag(serializedBoardTag))
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    for (std::size_t record = 0; record < info->ddr2.size(); ++record) {
        for (std::size_t k = 0; k < 4; ++k) {
            const uint32_t word = words[1 + 4 * record + k];
            info->ddr2[record][static_cast<int32_t>(2 * k)] = {SerializedSignedByte(word, 24),
                                                               SerializedSignedByte(word, 16)};
            info->ddr2[record][static_cast<int32_t>(2 * k + 1)] = {SerializedSignedByte(word, 8),
                                                                   SerializedSignedByte(word, 0)};
        }
    }
    return VI_SUCCESS;
}

int32_t TRcSerializedCal::SetDigChannelCal(int32_t channel, const DigChannelCalInfo* info)
{
    const int32_t check = CheckSlot(channel, info);
    if (check != VI_SUCCESS)
        return check;
    const std::size_t slot = SlotWord(channel);
    words[slot] = Tag(serializedDigChannelTag);
    words[slot + 1] = (SerializedGain(info->gain2GHz) << 16) | SerializedOffset(info->offset2GHz);
    words[slot + 2] = (SerializedGain(info->gain1GHz) << 16) | SerializedOffset(info->offset1GHz);
    words[slot + 3] = 0;
    words[slot + 4] = 0;
    // Clipped gains are harmless; a clipped offset shifts the signal.
    const bool offsetClipped =
        SerializedOffsetClipped(info->offset2GHz) || SerializedOffsetClipped(info->offset1GHz);
    return offsetClipped ? MORVANE_WARN_NUMERIC_OVERFLOW : VI_SUCCESS;
}

int32_t TRcSerializedCal::GetDigChannelCal(int32_t channel, DigChannelCalInfo* info) const
{
    const int32_t check = CheckSlot(channel, info);
    if (check != VI_SUCCESS)
        return check;
    const std::size_t slot = SlotWord(channel);
    if (words[slot] != Tag(serializedDigChannelTag))
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    info->gain2GHz = static_cast<int32_t>(words[slot + 1] >> 16);
    info->offset2GHz = SerializedSignedOffset(words[slot + 1]);
    info->gain1GHz = static_cast<int32_t>(words[slot + 2] >> 16);
    info->offset1GHz = SerializedSignedOffset(words[slot + 2]);
    return VI_SUCCESS;
}

int32_t TRcSerializedCal::SetGenChannelCal(int32_t channel, const GenChannelCalInfo* info)
{
    const int32_t check = CheckSlot(channel, info);
    if (check != VI_SUCCESS)
        return check;
    const std::size_t slot = SlotWord(channel);
    uint32_t eight = 0;
    for (std::size_t i = 0; i < info->groupOfEight.size(); ++i)
        eight |= SerializedNibble(info->groupOfEight[i], 28 - 4 * static_cast<int>(i));
    uint32_t six = 0;
    for (std::size_t i = 0; i < info->groupOfSix.size(); ++i)
        six |= SerializedNibble(info->groupOfSix[i], 28 - 4 * static_cast<int>(i));
    six |= SerializedNibble(info->single, 0);
    words[slot] = Tag(serializedGenChannelTag);
    words[slot + 1] = eight;
    words[slot + 2] = six;
    words[slot + 3] = 0;
    words[slot + 4] = 0;
    return VI_SUCCESS;
}

int32_t TRcSerializedCal::GetGenChannelCal(int32_t channel, GenChannelCalInfo* info) const
{
    const int32_t check = CheckSlot(channel, info);
    if (check != VI_SUCCESS)
        return check;
    const std::size_t slot = SlotWord(channel);
    if (words[slot] != Tag(serializedGenChannelTag))
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    for (std::size_t i = 0; i < info->groupOfEight.size(); ++i)
        info->groupOfEight[i] = SerializedSignedNibble(words[slot + 1], 28 - 4 * static_cast<int>(i));
    for (std::size_t i = 0; i < info->groupOfSix.size(); ++i)
        info->groupOfSix[i] = SerializedSignedNibble(words[slot + 2], 28 - 4 * static_cast<int>(i));
    info->single = SerializedSignedNibble(words[slot + 2], 0);
    return VI_SUCCESS;
}

int32_t TRcSerializedCal::Validate()
{
    if (words[0] != (serializedBoardTag | Version1))
        return MORVANE_ERROR_EEPROM2_DATA_INVALID;
    version = Version1;
    return VI_SUCCESS;
}
