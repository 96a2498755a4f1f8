#pragma once

#include <cstddef>
#include <cstdint>

// One part of a trace group in a received request: a data range (kind 0,
// 32 bytes) or an envelope (kind 1, 16 bytes and n 32-bit sample indexes).
// A view on bytes that the caller has checked to hold the whole part.
class MVP_TracePart
{
public:
    static constexpr int32_t DataRange = 0;
    static constexpr int32_t Envelope = 1;
    static constexpr size_t HeadSize = 16;
    static constexpr size_t DataRangeSize = 32;

    explicit MVP_TracePart(const uint8_t* at) : at(at) {}

    // 16 + 4·n for an envelope, 32 for any other kind; -1 for an envelope
    // with a negative n, which has no size.
    static int64_t Size(const uint8_t* head);
    int64_t Size() const { return Size(at); }

    int32_t Kind() const;
    int32_t Segment() const;
    // A data range's first sample and sample count.
    int32_t First() const;
    int32_t Count() const;
    // An envelope's number of indexes and index k (0 ≤ k < n).
    int32_t IndexCount() const;
    int32_t Index(int32_t k) const;
    const uint8_t* Address() const { return at; }

private:
    const uint8_t* at;
};
