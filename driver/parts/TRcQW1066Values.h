#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Fills a fixed table from the caller's values: at most the table's size is
// read, and only `count` of them (a null array gives none); the rest of the
// table becomes 0. Each value is scaled by `factor` (65536 puts a 16-bit
// value in the upper half of the word).
template <typename Value, typename Table>
void TRcQW1066LoadValues(Table& table, const Value* values, int32_t count, uint32_t factor)
{
    const size_t given =
        values != nullptr && count > 0 ? std::min(static_cast<size_t>(count), table.size()) : 0;
    std::fill(table.begin(), table.end(), 0);
    for (size_t i = 0; i < given; ++i) {
        table[i] = static_cast<int32_t>(static_cast<uint32_t>(values[i]) * factor);
    }
}
