#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "DDrDescVarA.h"

// A raw EEPROM image written by hand, word by word, so that tests of the
// descriptors do not depend on the coder they test.
class DDrDescTestImage
{
public:
    using Words = std::array<int32_t, DDrDescVarA::NbrRawWords>;

    DDrDescTestImage& Word(int32_t index, uint32_t value)
    {
        words[static_cast<std::size_t>(index)] = static_cast<int32_t>(value);
        return *this;
    }
    // Characters from the low byte of the first word upward.
    DDrDescTestImage& Text(int32_t firstWord, const std::string& text)
    {
        for (std::size_t index = 0; index < text.size(); ++index) {
            std::size_t const word = static_cast<std::size_t>(firstWord) + index / 4;
            const uint32_t shifted = static_cast<uint32_t>(static_cast<unsigned char>(text[index]))
                                     << (8 * (index % 4));
            words[word] = static_cast<int32_t>(static_cast<uint32_t>(words[word]) | shifted);
        }
        return *this;
    }
    // The common fields at their standard places (shift 0) or five words up.
    DDrDescTestImage& Identity(uint16_t vendor, uint16_t device, const std::string& ident, int32_t serial,
                               uint16_t devType, uint16_t comVersn, int32_t shift = 0)
    {
        Word(0, vendor | static_cast<uint32_t>(device) << 16);
        Text(17 + shift, ident);
        Word(21 + shift, static_cast<uint32_t>(serial));
        Word(22 + shift, devType | static_cast<uint32_t>(comVersn) << 16);
        return *this;
    }

    const int32_t* data() const { return words.data(); }

    Words words{};
};
