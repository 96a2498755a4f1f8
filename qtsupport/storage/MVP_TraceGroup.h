#pragma once

#include "MVP_TracePart.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The trace group of a received request: the trace metadata the requester
// has cached and the parts behind it. A view on the group's bytes up to the
// end of the block, so that no part is read past it.
class MVP_TraceGroup
{
public:
    static constexpr size_t ImageSize = 56;

    // The group at 'at' with 'available' bytes up to the block's end (at
    // least ImageSize).
    MVP_TraceGroup(const uint8_t* at, size_t available) : at(at), available(available) {}

    const uint8_t* Address() const { return at; }
    double SamplingFrequency() const;
    double Delay() const;
    double TimeOffset() const;
    double Time2ndOffset() const;
    double Time3rdOffset() const;
    int32_t NbrSegments() const;
    int32_t NbrSamples() const;
    int32_t PartCount() const;

    // For 0 ≤ n ≤ part count, the address reached by skipping n parts behind
    // the group (n = part count gives the end of the last part); null for
    // any other n, or when a part skipped has no size or passes the block.
    const uint8_t* Part(int32_t n) const;
    // Every part in order, or nothing when the part count is negative or a
    // part has no size or passes the block.
    std::optional<std::vector<MVP_TracePart>> Parts() const;

private:
    // The offset of part n behind the group's start, or nothing.
    std::optional<size_t> PartOffset(int32_t n) const;

    const uint8_t* at;
    size_t available;
};
