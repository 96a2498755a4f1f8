#include "TRcQW1066LookUpTable.h"

#include <cmath>

TRcQW1066LookUpTable::TRcQW1066LookUpTable(int32_t index, int32_t nbrBits)
    : m_index(index), m_nbrBits(nbrBits)
{
    for (int32_t i = 0; i < NbrValues; ++i) {
        m_values[static_cast<size_t>(i)] = Encode(i + FirstCode);
    }
}

// The shift is taken modulo 32, so a width of 32 (or 0) stores the value
// unshifted; any other width, however odd, gives a shift of 0 to 31.
int32_t TRcQW1066LookUpTable::Encode(int32_t value) const
{
    const int32_t shift = ((32 - m_nbrBits) % 32 + 32) % 32;
    return static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
}

void TRcQW1066LookUpTable::Calculate(const float* coefficients, int32_t count)
{
    const int32_t terms = coefficients != nullptr && count > 0 ? count : 0;
    for (int32_t i = 0; i < NbrValues; ++i) {
        const double x = i + FirstCode;
        double y = 0.5;
        if (terms > 0) {
            double sum = 0.0;
            for (int32_t k = 0; k < terms; ++k) {
                sum += static_cast<double>(coefficients[k]) * std::pow(x, k);
            }
            // A sum within a half of 0 is 0: the largest one below the
            // half, plus 0.5, rounds up to 1 in doubles.
            if (std::fabs(sum) < 0.5) {
                y = 0.0;
            } else {
                y = sum < 0.0 ? sum - 0.5 : sum + 0.5;
            }
        }
        // A sum that is not a number (a broken polynomial, or terms whose
        // infinities cancel) has no code: its entry is the empty polynomial's.
        int32_t clipped = 0;
        if (y < FirstCode) {
            clipped = FirstCode;
        } else if (y > LastCode) {
            clipped = LastCode;
        } else if (!std::isnan(y)) {
            clipped = static_cast<int32_t>(y);
        }
        m_values[static_cast<size_t>(i)] = Encode(clipped);
    }
    m_loaded = false;
}
