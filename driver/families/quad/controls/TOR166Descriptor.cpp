#include "TOR166Descriptor.h"

#include <cstddef>

TOR166Descriptor TOR166Descriptor::FromBytes(const uint8_t* bytes)
{
    TOR166Descriptor descriptor;
    for (int32_t word = 0; word < NbrWords; ++word) {
        const uint8_t* at = bytes + 4 * word;
        descriptor.words[static_cast<size_t>(word)] =
            static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
            (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
    }
    return descriptor;
}

void TOR166Descriptor::ToBytes(uint8_t* bytes) const
{
    for (int32_t word = 0; word < NbrWords; ++word) {
        const uint32_t value = words[static_cast<size_t>(word)];
        for (int32_t byte = 0; byte < 4; ++byte) {
            bytes[4 * word + byte] = static_cast<uint8_t>(value >> (8 * byte));
        }
    }
}
