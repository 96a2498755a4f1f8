#pragma once

#include "MVP_MemBlock.h"

#include <array>
#include <cstdint>

// Builds a trace reply block. After every change the block's first word
// holds its used size.
class MVP_TraceDataReplyBuilder : public MVP_MemBlock
{
public:
    uint8_t* Append(const void* data, uint32_t length) override;
    uint8_t* Reserve(uint32_t length) override;

    // Empties the block with room for the hint and writes the 52-byte
    // header: "REPL", version 1, the request's words 12-40, the reply kind
    // and the request kind.
    void WriteHeader(int32_t replyKind, int32_t requestKind, const std::array<int32_t, 8>& requestWords,
                     uint32_t capacityHint);

private:
    void StoreSize();
};
