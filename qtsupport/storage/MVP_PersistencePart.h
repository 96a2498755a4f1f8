#pragma once

#include <cstddef>
#include <cstdint>

// The persistence part of a received request (48 bytes): the matrix's
// columns in time and rows in value, and what to do with it. A view on
// bytes that the caller has checked to hold the whole part.
class MVP_PersistencePart
{
public:
    static constexpr size_t ImageSize = 48;
    static constexpr int32_t PlanePerSegment = 1;
    static constexpr int32_t Stop = 2;
    static constexpr int32_t Clear = 3;

    explicit MVP_PersistencePart(const uint8_t* at) : at(at) {}

    double FirstColumnTime() const;
    double ColumnStep() const;
    double FirstRowValue() const;
    // Negative when the rows run from the top value downwards.
    double RowStep() const;
    int32_t Mode() const;
    int32_t NbrColumns() const;
    int32_t NbrRows() const;

private:
    const uint8_t* at;
};
