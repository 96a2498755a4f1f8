#include "TRcBoardConfKX996.h"

#include <algorithm>
#include <array>

#include "TRcDesc.h"

namespace {

constexpr double Kx996PllFreq = 200e6;
constexpr int32_t Kx996Decades = 6;
constexpr int32_t Kx996ScalesPerDecade = 4;
constexpr int32_t Kx996DecadeRows = Kx996Decades * Kx996ScalesPerDecade;
constexpr int32_t Kx996StandardRows = 27;
constexpr int32_t Kx996LowFreqRows = 28;

using Kx996StandardTable = std::array<TRcFreqScale, Kx996StandardRows>;
using Kx996LowFreqTable = std::array<TRcFreqScale, Kx996LowFreqRows>;

constexpr TRcFreqScale Kx996Scale(double minFreq, double maxFreq, double pllFreq, double stepFreq,
                                  int32_t vcoDivider, int32_t sparserBin, int32_t sparserFive,
                                  int32_t sparserDec, int32_t interleave)
{
    return TRcFreqScale{minFreq,    maxFreq,     pllFreq,    stepFreq,   1,    vcoDivider,
                        sparserBin, sparserFive, sparserDec, interleave, -100, 0};
}

// Rows 0 to 23: from 100 Hz to 100 MHz, each decade split into the scales
// [1, 2], [2, 2.5], [2.5, 5] and [5, 10] times its base, stepping by 1/800 of
// the top. A board that is not of revision A lacks the synthesizer's divider
// and sparses once more by two instead.
template <std::size_t Rows>
constexpr void Kx996FillDecades(std::array<TRcFreqScale, Rows>& table, bool notRevA)
{
    constexpr double limits[Kx996ScalesPerDecade + 1] = {1.0, 2.0, 2.5, 5.0, 10.0};
    constexpr int32_t sparsersBin[Kx996ScalesPerDecade] = {0, 2, 1, 0};
    constexpr int32_t sparsersFive[Kx996ScalesPerDecade] = {1, 0, 0, 0};
    double base = 100.0;
    for (int32_t decade = 0; decade < Kx996Decades; ++decade, base *= 10.0) {
        for (int32_t scale = 0; scale < Kx996ScalesPerDecade; ++scale) {
            const double top = limits[scale + 1] * base;
            table[static_cast<std::size_t>(decade) * Kx996ScalesPerDecade + static_cast<std::size_t>(scale)] =
                Kx996Scale(limits[scale] * base, top, Kx996PllFreq, top / 800.0, notRevA ? 0 : 1,
                           sparsersBin[scale] + (notRevA ? 1 : 0), sparsersFive[scale], 5 - decade, 1);
        }
    }
}

// Rows 24 to 26: the synthesizer alone, then interleaved by two and four.
constexpr Kx996StandardTable Kx996MakeStandard(bool notRevA)
{
    Kx996StandardTable table{};
    Kx996FillDecades(table, notRevA);
    table[24] = Kx996Scale(100e6, 200e6, Kx996PllFreq, 250e3, 0, 0, 0, 0, 1);
    table[25] = Kx996Scale(200e6, 400e6, Kx996PllFreq, 500e3, 0, 0, 0, 0, 2);
    table[26] = Kx996Scale(400e6, 800e6, Kx996PllFreq, 1e6, 0, 0, 0, 0, 4);
    return table;
}

// With interleave at low frequency, 100 to 110 MHz come from the synthesizer
// alone and 110 to 200 MHz from two converters on half its frequency.
constexpr Kx996LowFreqTable Kx996MakeLowFreq()
{
    Kx996LowFreqTable table{};
    Kx996FillDecades(table, false);
    const Kx996StandardTable standard = Kx996MakeStandard(false);
    table[24] = Kx996Scale(100e6, 110e6, 110e6, 250e3, 0, 0, 0, 0, 1);
    table[25] = Kx996Scale(110e6, 200e6, Kx996PllFreq, 250e3, 1, 0, 0, 0, 2);
    table[26] = standard[25];
    table[27] = standard[26];
    return table;
}

constexpr Kx996StandardTable Kx996Standard = Kx996MakeStandard(false);
constexpr Kx996StandardTable Kx996NotRevA = Kx996MakeStandard(true);
constexpr Kx996LowFreqTable Kx996LowFreq = Kx996MakeLowFreq();

} // namespace

const TRcFreqScale* TRcBoardConfKX996::GetFreqScales(const TRcDesc& desc, const MvCombineFactor& combine,
                                                     int32_t* count)
{
    const TRcFreqScale* table = Kx996Standard.data();
    int32_t rows = Kx996StandardRows;
    int32_t used = combine + 25;
    if (desc.GetLowFreqInterleave()) {
        table = Kx996LowFreq.data();
        rows = Kx996LowFreqRows;
        used = combine + 26;
    } else if (desc.GetIsNotRevA()) {
        table = Kx996NotRevA.data();
    }
    if (count != nullptr) {
        *count = std::clamp(used, 0, rows);
    }
    return table;
}
