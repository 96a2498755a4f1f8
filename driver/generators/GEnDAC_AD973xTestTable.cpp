#include "GEnDAC_AD973xTestTable.h"

#include <algorithm>
#include <cstring>

namespace {

// Steps 256 to 767 of the pattern, most significant bit of each digit first;
// the others are 0.
constexpr char PatternDigits[] =
    "9567fee7fce48b83f87c57e5ced2007e099840c3e88690ebee4c0639bda55d791c776936e9610a2f0e8"
    "65350ef994be8941e72efde8af7db7b4b1e066e749f10";
constexpr int32_t PatternFirstStep = 256;
constexpr int32_t PatternSteps = 512;
constexpr int32_t SampleBitOffset = 2;

struct EdgeWords
{
    uint32_t rise;
    uint32_t fall;
};

// The SYNC words equal the LVDS words of the same edge.
constexpr EdgeWords Expected[GEnDAC_AD973xTestTable::NbrBits] = {
    {0xAABF0A00, 0x2A400500}, {0x2BBF0A00, 0x6B400500}, {0x29BE0A00, 0xE9400500}, {0x2DBC0A00, 0xED410500},
    {0x25B80A00, 0xE5430500}, {0x35B00A00, 0xF5470500}, {0x15A00A00, 0xD54F0500}, {0x55800A00, 0x955F0500},
    {0xD5C00A00, 0x157F0500}, {0xD5410A00, 0x153E0500}, {0xD5430B00, 0x15BC0500}, {0xD5470900, 0x15B80400},
    {0xD54F0D00, 0x15B00600}, {0xD55F0500, 0x15A00200},
};

int32_t DigitValue(char digit)
{
    return digit <= '9' ? digit - '0' : digit - 'a' + 10;
}

struct Table
{
    std::array<std::array<int16_t, GEnDAC_AD973xTestTable::NbrSamples>, GEnDAC_AD973xTestTable::NbrBits>
        waveforms{};
    std::array<GEnDAC_AD973xTestRow, GEnDAC_AD973xTestTable::NbrBits> rows{};

    Table()
    {
        for (int32_t bit = 0; bit < GEnDAC_AD973xTestTable::NbrBits; ++bit) {
            auto& samples = waveforms[static_cast<size_t>(bit)];
            const auto on = static_cast<int16_t>(static_cast<uint16_t>(1u << (bit + SampleBitOffset)));
            for (int32_t step = 0; step < GEnDAC_AD973xTestTable::NbrSamples; ++step) {
                samples[static_cast<size_t>(step)] = GEnDAC_AD973xTestTable::PatternBit(step) ? on : 0;
            }
            const EdgeWords& words = Expected[bit];
            rows[static_cast<size_t>(bit)] = {{words.rise, words.fall, words.rise, words.fall},
                                              samples.data(),
                                              GEnDAC_AD973xTestTable::NbrSamples};
        }
    }
};

const Table& TheTable()
{
    static const Table table;
    return table;
}

} // namespace

bool GEnDAC_AD973xTestTable::PatternBit(int32_t step)
{
    const int32_t offset = step - PatternFirstStep;
    if (offset < 0 || offset >= PatternSteps) {
        return false;
    }
    const int32_t digit = DigitValue(PatternDigits[offset / 4]);
    return ((digit >> (3 - offset % 4)) & 1) != 0;
}

const GEnDAC_AD973xTestRow& GEnDAC_AD973xTestTable::Row(int32_t bit)
{
    return TheTable().rows[static_cast<size_t>(std::clamp(bit, 0, NbrBits - 1))];
}
