#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

// The built-in self-test result of an AD973x converter: the LVDS and SYNC
// signatures of the rising and the falling edge, in that order.
struct SignatureAD973x
{
    uint32_t lvdsRise = 0;
    uint32_t lvdsFall = 0;
    uint32_t syncRise = 0;
    uint32_t syncFall = 0;

    bool operator==(const SignatureAD973x& other) const = default;
};

// "[" the four words in eight lower-case hexadecimal digits, separated by
// ",", then "]"; the stream is left decimal with the blank as fill.
std::ostream& operator<<(std::ostream& stream, const SignatureAD973x& signature);
std::string string_of(const SignatureAD973x& signature);
