#pragma once

#include "DDrStatus.h"

#include <array>
#include <cstdint>

// The 164 FIR coefficients of a QW1066 front end. Some modules keep the
// block enciphered: it is then stored with the encrypted flag and handed to
// the front end's FPGA unchanged, which deciphers it.
class TRcQW1066FIRFilter
{
public:
    static constexpr int32_t NbrValues = 164;

    // Both take at most 164 values from the caller's array; coefficients
    // past `count` are 0 (a null array gives none). 16-bit coefficients
    // stand in the upper half of the 32-bit ones.
    DDrStatus LoadFromValues32(const int32_t* values, int32_t count, bool encrypted);
    DDrStatus LoadFromValues16(const int16_t* values, int32_t count, bool encrypted);
    // Coefficient files are not read by this driver.
    DDrStatus LoadFromFile(const char* path);

    const int32_t* GetValues() const { return m_values.data(); }
    int32_t GetNbrValues() const { return NbrValues; }
    bool IsEncrypted() const { return m_encrypted; }

private:
    bool m_encrypted = false;
    std::array<int32_t, NbrValues> m_values{};
};
