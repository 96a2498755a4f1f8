#pragma once

#include <array>
#include <cstdint>

// The argument block of one request given to ioctl: where the input and
// output blocks lie and how long they are, and where the server writes the
// number of bytes it placed in the output block. The addresses are 64-bit,
// every field little-endian: input address at 0, input length at 8, output
// address at 12, output length at 20, address of the returned count at 24.
class DDrIOCtlArgs
{
public:
    static constexpr uint32_t Bytes = 32;
    using Block = std::array<uint8_t, Bytes>;

    const void* in = nullptr;
    uint32_t inLength = 0;
    void* out = nullptr;
    uint32_t outLength = 0;
    uint8_t* returned = nullptr;

    Block Encode() const;
    static DDrIOCtlArgs Decode(const Block& block);
};
