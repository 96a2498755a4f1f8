#pragma once

#include <array>
#include <cstdint>

// The transfer table of one QW1066 converter: every 12-bit code (-2048 to
// 2047) mapped to a corrected, clipped output code, left-aligned in a field
// of the module's data width at the top of each 32-bit word. The
// programmable logic applies it to the data; its owner recomputes it from
// the polynomial kept in the module's second EEPROM and marks it loaded once
// the hardware holds it.
class TRcQW1066LookUpTable
{
public:
    static constexpr int32_t NbrValues = 4096;
    static constexpr int32_t FirstCode = -2048;
    static constexpr int32_t LastCode = 2047;

    // The identity table, not loaded.
    TRcQW1066LookUpTable(int32_t index, int32_t nbrBits);

    // Entry i = the polynomial of `count` coefficients (lowest power first)
    // at code i - 2048, rounded half away from zero and clipped to 12 bits.
    // No coefficient (or a negative count) gives 0 everywhere.
    void Calculate(const float* coefficients, int32_t count);

    const int32_t* GetValues() const { return m_values.data(); }
    int32_t GetNbrValues() const { return NbrValues; }
    int32_t GetIndex() const { return m_index; }
    int32_t GetNbrBits() const { return m_nbrBits; }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }

private:
    int32_t Encode(int32_t value) const;

    std::array<int32_t, NbrValues> m_values{};
    int32_t m_index;
    int32_t m_nbrBits;
    bool m_loaded = false;
};
