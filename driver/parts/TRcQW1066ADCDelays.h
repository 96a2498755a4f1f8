#pragma once

#include "DDrStatus.h"

#include <array>
#include <cstdint>

// The delays of the four converters of a QW1066 front end.
class TRcQW1066ADCDelays
{
public:
    static constexpr int32_t NbrValues = 4;

    // Both take at most 4 values from the caller's array; values past
    // `count` are 0 (a null array gives none). 16-bit values stand in the
    // upper half of the 32-bit ones.
    DDrStatus LoadFromValues32(const int32_t* values, int32_t count);
    DDrStatus LoadFromValues16(const int16_t* values, int32_t count);
    // Delay files are not read by this driver.
    DDrStatus LoadFromFile(const char* path);

    const int32_t* GetValues() const { return m_values.data(); }
    int32_t GetNbrValues() const { return NbrValues; }

private:
    std::array<int32_t, NbrValues> m_values{};
};
