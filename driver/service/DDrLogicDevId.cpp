#include "DDrLogicDevId.h"

#include "MvStatusCodes.h"
#include "Z_CLocaleScope.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The name being parsed: upper case, numbers read as a C "%ld" conversion
// into a 32-bit number that clamps, and two scratch values that keep their
// last number wherever no number can be read. Scratch A takes the block
// numbers and the numbers after "CONFIG", scratch B the device numbers and
// the numbers after the content keywords.
class NameParser
{
public:
    explicit NameParser(const char* name)
    {
        const size_t length = strnlen(name, DDrLogicDevId::MaxNameLength);
        m_text.assign(name, length);
        // The name matches in any case as in the C locale: a Turkish one keeps
        // a lower-case 'i' as it is.
        const Z_CLocaleScope cLocale;
        for (char& c : m_text) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }

    bool At(size_t position, const char* keyword) const
    {
        const size_t length = std::strlen(keyword);
        return position <= m_text.size() && m_text.compare(position, length, keyword) == 0;
    }

    int32_t ScratchA(size_t position) { return Number(position, m_scratchA); }
    int32_t ScratchB(size_t position) { return Number(position, m_scratchB); }
    bool ReadsNumber(size_t position) const
    {
        int64_t unused = 0;
        return Convert(position, unused);
    }

    // The characters from `position` on, as a "%c%c" conversion reads them.
    size_t Remaining(size_t position) const
    {
        return position < m_text.size() ? m_text.size() - position : 0;
    }
    char CharAt(size_t position) const { return m_text[position]; }

private:
    int32_t Number(size_t position, int32_t& scratch)
    {
        int64_t value = 0;
        if (Convert(position, value)) {
            scratch = static_cast<int32_t>(value);
        }
        return scratch;
    }

    bool Convert(size_t position, int64_t& value) const
    {
        size_t at = position;
        while (at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[at])) != 0) {
            ++at;
        }
        bool negative = false;
        if (at < m_text.size() && (m_text[at] == '+' || m_text[at] == '-')) {
            negative = m_text[at] == '-';
            ++at;
        }
        if (at >= m_text.size() || std::isdigit(static_cast<unsigned char>(m_text[at])) == 0) {
            return false;
        }
        constexpr int64_t Limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
        int64_t magnitude = 0;
        for (; at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[at])) != 0; ++at) {
            magnitude = std::min(Limit, magnitude * 10 + (m_text[at] - '0'));
        }
        value = negative ? -magnitude : std::min(magnitude, Limit - 1);
        return true;
    }

    std::string m_text;
    int32_t m_scratchA = 0;
    int32_t m_scratchB = 0;
};

bool ParseFirFilterVariant(const NameParser& parser, size_t position, int32_t& index)
{
    const size_t count = parser.Remaining(position);
    if (count == 0) {
        return false;
    }
    const char first = parser.CharAt(position);
    if (count == 1) {
        switch (first) {
        case 'C':
            index = 5;
            return true;
        case '4':
            index = 4;
            return true;
        case '2':
            index = 2;
            return true;
        default:
            return false;
        }
    }
    const char second = parser.CharAt(position + 1);
    if (first != 'C' || (second != '4' && second != '2')) {
        return false;
    }
    index = second == '4' ? 5 : 3;
    return true;
}

} // namespace

DDrLogicDevId::DDrLogicDevId(const Protocol& protocol, const int32_t& block, const int32_t& device,
                             const int32_t& index)
    : m_valid(true), m_protocol(protocol), m_block(block), m_device(device), m_index(index)
{}

namespace {

// The content keyword right after the device digit; false for an invalid
// index.
bool ParseContent(NameParser& parser, size_t c, DDrLogicDevId& id)
{
    if (parser.At(c, "LOOKUPPOLYNOM")) {
        id.m_content = DDrLogicDevId::CONTENT_LOOKUPPOLYNOM;
        id.m_index = parser.ScratchB(c + 13);
        return static_cast<uint32_t>(id.m_index) <= 7;
    }
    if (parser.At(c, "BOARDID")) {
        id.m_content = DDrLogicDevId::CONTENT_BOARDID;
        id.m_index = 0;
        return true;
    }
    if (parser.At(c, "LOOKUP")) {
        id.m_content = DDrLogicDevId::CONTENT_LOOKUP;
        id.m_index = parser.ScratchB(c + 6);
        return static_cast<uint32_t>(id.m_index) <= 3;
    }
    if (parser.At(c, "ADCDELAYS")) {
        id.m_content = DDrLogicDevId::CONTENT_ADCDELAYS;
        id.m_index = parser.ScratchB(c + 9);
        return id.m_index == 1 || id.m_index == 2 || id.m_index == 4;
    }
    if (parser.At(c, "FIRFILTER")) {
        id.m_content = DDrLogicDevId::CONTENT_FIRFILTER;
        return ParseFirFilterVariant(parser, c + 9, id.m_index);
    }
    if (parser.At(c, "ADCGAINOFFSET")) {
        id.m_content = DDrLogicDevId::CONTENT_ADCGAINOFFSET;
    }
    return true;
}

// The device part at position r: "DEVALL", "DEV" with a digit and what may
// follow it, or "CONFIG" with a configuration number.
bool ParseDevice(NameParser& parser, size_t r, DDrLogicDevId& id)
{
    if (parser.At(r, "DEV")) {
        if (parser.At(r + 3, "ALL")) {
            id.m_device = 0;
            return true;
        }
        if (!parser.ReadsNumber(r + 3)) {
            return false;
        }
        const int32_t device = parser.ScratchB(r + 3);
        if (device < 1 || device > 9) {
            return false;
        }
        id.m_device = device;
        if (parser.At(r + 4, "CONFIG")) {
            id.m_protocol = DDrLogicDevId::PROTOCOL_FLASH;
            id.m_index = parser.ScratchA(r + 10);
            return true;
        }
        return ParseContent(parser, r + 4, id);
    }
    if (parser.At(r, "CONFIG")) {
        id.m_protocol = DDrLogicDevId::PROTOCOL_FLASH;
        id.m_index = parser.ScratchA(r + 6);
        return true;
    }
    return false;
}

bool Parse(NameParser& parser, DDrLogicDevId& id)
{
    struct Block
    {
        const char* keyword;
        DDrLogicDevId::Protocol protocol;
        bool numbered;
        size_t devicePart;
    };
    // The block number after these keywords is one character: the device
    // part follows at a fixed position.
    static constexpr Block Blocks[] = {
        {"BLOCK", DDrLogicDevId::PROTOCOL_FPGA, true, 6},
        {"EEPROM", DDrLogicDevId::PROTOCOL_EEPROM, true, 7},
        {"CPLD1", DDrLogicDevId::PROTOCOL_CPLD1, false, 5},
        {"CPLD2", DDrLogicDevId::PROTOCOL_CPLD2, false, 5},
        {"FLASH", DDrLogicDevId::PROTOCOL_FLASH, true, 6},
    };
    if (parser.At(0, "TDC") || parser.At(0, "TOR")) {
        id.m_protocol = parser.At(0, "TDC") ? DDrLogicDevId::PROTOCOL_TDC : DDrLogicDevId::PROTOCOL_TOR;
        id.m_block = parser.ScratchA(3);
        return true;
    }
    if (parser.At(0, "MEZZIO")) {
        id.m_protocol = DDrLogicDevId::PROTOCOL_MEZZIO;
        id.m_block = parser.ScratchA(6);
        id.m_content = parser.At(7, "ADC1ADC2") ? DDrLogicDevId::CONTENT_MEZZIO_DUAL
                                                : DDrLogicDevId::CONTENT_MEZZIO_SINGLE;
        return true;
    }
    for (const Block& block : Blocks) {
        if (parser.At(0, block.keyword)) {
            id.m_protocol = block.protocol;
            if (block.numbered) {
                id.m_block = parser.ScratchA(block.devicePart - 1);
            }
            return ParseDevice(parser, block.devicePart, id);
        }
    }
    if (parser.At(0, "FIRFILTER") || parser.At(0, "FIRQW1066")) {
        id.m_protocol = DDrLogicDevId::PROTOCOL_FIRFILTER;
        return true;
    }
    if (parser.At(0, "ADCDELAYS") || parser.At(0, "ADCQW1066")) {
        id.m_protocol = DDrLogicDevId::PROTOCOL_ADCDELAYS;
        return true;
    }
    return false;
}

} // namespace

DDrStatus DDrLogicDevId::ExtractDeviceType(const char* name)
{
    m_index = -1;
    if (name == nullptr) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    NameParser parser(name);
    if (!Parse(parser, *this)) {
        return MORVANE_ERROR_PARAM_STRING_INVALID;
    }
    m_valid = true;
    return DDrStatus();
}
