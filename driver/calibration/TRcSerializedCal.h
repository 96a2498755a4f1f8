#pragma once

#include "GEnMemoryDDR2Caliber.h"

#include <array>
#include <cstdint>
#include <vector>

// Board and channel calibration values packed into the 32-bit words of a
// second EEPROM, each block tagged with its kind and version.
class TRcSerializedCal
{
public:
    enum Version : int32_t
    {
        Version1 = 1
    };

    // The delays of the board's two DDR2 memories, each packed as its
    // calibration record: data then sample delay of byte lanes 0 to 7.
    struct BoardCalInfo
    {
        std::array<GEnMemoryDDR2Caliber, 2> ddr2{};
    };

    // Gain and offset corrections at 2 GHz, then at 1 GHz.
    struct DigChannelCalInfo
    {
        int32_t gain2GHz = 0;
        int32_t offset2GHz = 0;
        int32_t gain1GHz = 0;
        int32_t offset1GHz = 0;
    };

    // Fifteen signed 4-bit corrections (-8..7).
    struct GenChannelCalInfo
    {
        std::array<int8_t, 8> groupOfEight{};
        std::array<int8_t, 6> groupOfSix{};
        int8_t single = 0;
    };

    TRcSerializedCal(int32_t channelCount, Version version);

    int32_t SetBoardCal(const BoardCalInfo* info);
    int32_t GetBoardCal(BoardCalInfo* info) const;
    int32_t SetDigChannelCal(int32_t channel, const DigChannelCalInfo* info);
    int32_t GetDigChannelCal(int32_t channel, DigChannelCalInfo* info) const;
    int32_t SetGenChannelCal(int32_t channel, const GenChannelCalInfo* info);
    int32_t GetGenChannelCal(int32_t channel, GenChannelCalInfo* info) const;
    int32_t Validate();

    int32_t GetChannelCount() const { return channelCount; }
    Version GetVersion() const { return version; }
    int32_t GetWordCount() const { return static_cast<int32_t>(words.size()); }
    uint32_t* GetWords() { return words.data(); }
    const uint32_t* GetWords() const { return words.data(); }

private:
    uint32_t Tag(uint32_t kind) const;
    std::size_t SlotWord(int32_t channel) const;
    int32_t CheckSlot(int32_t channel, const void* info) const;

    int32_t channelCount;
    Version version;
    std::vector<uint32_t> words;
};
