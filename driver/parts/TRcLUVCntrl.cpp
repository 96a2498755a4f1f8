#include "TRcLUVCntrl.h"

#include "HW_Control.h"
#include "HW_Reg32BitWO.h"
#include "MvCalControls.h"
#include "TRcBoardConfA.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescChanA.h"
#include "TRcLUVSetup.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Swap bits of sources 0 to 3, then the selections of ADCs 0 to 3.
using LuvEntry = std::array<uint8_t, 8>;

constexpr std::array<LuvEntry, TRcLUVCntrl::NbrEntries> LuvTable = {{
    {0, 0, 0, 0, 1, 2, 1, 1}, {0, 0, 0, 0, 2, 2, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 2, 2, 1}, {0, 0, 0, 0, 2, 2, 1, 1}, {1, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 0, 2, 2, 2, 2}, {0, 0, 0, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 2, 2}, {0, 0, 1, 0, 2, 2, 1, 1},
    {0, 0, 0, 1, 2, 2, 1, 1}, {1, 0, 0, 0, 1, 1, 2, 2}, {0, 1, 0, 0, 1, 1, 2, 2}, {1, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 1, 0, 2, 2, 1, 1}, {1, 0, 0, 0, 1, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 2, 0, 0},
    {0, 0, 0, 0, 2, 2, 0, 0}, {0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 0}, {0, 0, 0, 1, 0, 0, 2, 1},
    {0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 2, 2, 1, 1},
    {0, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0},
}};

// The first entry and the number of paths of each combination that has
// entries; combination 15 chooses by input instead.
struct LuvRows
{
    int32_t first;
    int32_t paths;
};

std::optional<LuvRows> LuvRowsOf(TRcDescBoardA::Combination combination)
{
    switch (combination) {
    case 0:
        return LuvRows{26, 1};
    case 1:
        return LuvRows{0, 3};
    case 2:
    case 17:
        return LuvRows{4, 11};
    case 3:
        return LuvRows{27, 1};
    case 4:
        return LuvRows{15, 3};
    case 5:
    case 16:
        return LuvRows{18, 1};
    case 6:
        return LuvRows{19, 3};
    case 9:
        return LuvRows{22, 1};
    case 10:
        return LuvRows{23, 3};
    default:
        return std::nullopt;
    }
}

const LuvEntry* LuvEntryOf(TRcDescBoardA::Combination combination, MvPath path)
{
    const std::optional<LuvRows> rows = LuvRowsOf(combination);
    if (!rows || path < 0 || path >= rows->paths) {
        return nullptr;
    }
    return &LuvTable[static_cast<size_t>(rows->first + path)];
}

uint32_t LuvWord(const LuvEntry* entry)
{
    if (entry == nullptr) {
        return 0;
    }
    uint32_t word = 0;
    for (uint32_t adc = 0; adc < 4; ++adc) {
        word |= (static_cast<uint32_t>((*entry)[4 + adc]) & 3) << (16 + 2 * adc);
    }
    for (uint32_t source = 0; source < 4; ++source) {
        word |= (static_cast<uint32_t>((*entry)[source]) & 1) << (24 + source);
    }
    return word;
}

// The channel of a source under the combination's numbering.
int32_t LuvChannelOfSource(TRcDescBoardA::Combination combination, int32_t source)
{
    if (combination == 1 || combination == 4 || combination == 6) {
        return source / 2;
    }
    if (combination == 9 || combination == 10) {
        return source - 1;
    }
    return source;
}

// The channel of a converter under the combination's entry for the path.
int32_t LuvTableChannel(TRcDescBoardA::Combination combination, const LuvEntry* entry, int32_t adc)
{
    const int32_t selector = combination == 9 || combination == 10 ? adc + 2 : adc;
    if (entry == nullptr || selector < 0 || selector > 3) {
        return -1;
    }
    const uint8_t selection = (*entry)[static_cast<size_t>(4 + selector)];
    int32_t source = -1;
    if (selection == 1) {
        source = selector < 2 ? 0 : 3;
    } else if (selection == 2) {
        source = selector < 2 ? 2 : 1;
    } else {
        return -1;
    }
    if ((*entry)[static_cast<size_t>(source)] != 0) {
        source ^= 1;
    }
    return LuvChannelOfSource(combination, source);
}

// Combination 17 routes by its own rule.
int32_t LuvCombination17Channel(MvPath path, int32_t adc)
{
    const bool low = adc < 2;
    switch (path) {
    case 0:
        return adc;
    case 1:
        return low ? 2 : 3;
    case 2:
        return low ? 1 : 3;
    case 3:
        return low ? 0 : 3;
    case 4:
        return low ? 1 : 2;
    case 5:
        return low ? 0 : 2;
    case 6:
        return low ? 0 : 1;
    case 7:
        return 3;
    case 8:
        return 2;
    case 9:
        return 1;
    default:
        return 0;
    }
}

// The descriptor's values that route a converter to a channel, read once
// for a pass over all converters.
class LuvRouting
{
public:
    LuvRouting(const TRcDescBoardA& boardDesc, MvPath path)
        : m_perChannel(boardDesc.GetNbrOfADCsPerChannel()),
          m_adcs(m_perChannel * boardDesc.GetNbrOfDigChannels()),
          m_combination(boardDesc.GetChanCombination()), m_path(path),
          m_entry(LuvEntryOf(m_combination, path))
    {}

    int32_t PerChannel() const { return m_perChannel; }

    int32_t ChannelOf(int32_t adc) const
    {
        if (adc < 0 || adc >= m_adcs) {
            return -1;
        }
        switch (m_combination) {
        case 0:
            return adc / m_perChannel;
        case 3:
        case 14:
        case 15:
            return 0;
        case 7:
            return adc / 2;
        case 8:
            return adc;
        case 11:
        case 12:
            return m_path == 0 ? adc : m_path == 1 ? 1 : 0;
        case 13:
            return m_path == 1 ? 1 : m_path == 2 ? 0 : adc / 2;
        case 17:
            return LuvCombination17Channel(m_path, adc);
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 9:
        case 10:
        case 16:
            return LuvTableChannel(m_combination, m_entry, adc);
        default:
            return -1;
        }
    }

private:
    int32_t m_perChannel;
    int32_t m_adcs;
    TRcDescBoardA::Combination m_combination;
    MvPath m_path;
    const LuvEntry* m_entry;
};

bool LuvDigitizerIsAdc(TRcDescBoardA::DigType type)
{
    return type == 2 || type > 4;
}

} // namespace

TRcLUVCntrl::TRcLUVCntrl(const TRcDescBoardA& boardDesc, const TRcDescChanA& chanDescBase,
                         HW_Control* control)
    : m_boardDesc(&boardDesc), m_hasCalSignalInFe(chanDescBase.GetHasCalSignalInFe())
{
    if (boardDesc.GetHasLUV361()) {
        m_selectorReg = std::make_unique<HW_Reg32BitWO>(control, "LUV361 Selector", SelectorAddress);
    }
}

TRcLUVCntrl::~TRcLUVCntrl() = default;

DDrSettlingTime TRcLUVCntrl::ConfigureForNewSetup(const TRcLUVSetup& luv, const TRcTbSetup&,
                                                  const TRcChannelSetup& channel, const TRcBoardConfA& conf)
{
    m_path = luv.GetPath();
    if (!m_selectorReg) {
        return DDrSettlingTime();
    }
    uint32_t word = CodeLUVConfiguration(channel);
    const bool generatorOnInputs =
        conf.HasCalFlag(MvCalGenOnSampEff) || conf.HasCalFlag(MvCalGenOnDelay_SampEffFir);
    const bool generatorElsewhere = conf.HasCalFlag(MvCalGenOnDelay) || conf.HasCalFlag(MvCalGenOnDelay_High);
    if (generatorOnInputs || (generatorElsewhere && !m_hasCalSignalInFe)) {
        word = NoSourceWord;
    }
    m_selectorReg->SetVal(word);
    return DDrSettlingTime();
}

uint32_t TRcLUVCntrl::CodeLUVConfiguration(const TRcChannelSetup& channel) const
{
    const TRcDescBoardA::Combination combination = m_boardDesc->GetChanCombination();
    if (combination == 15) {
        return LuvWord(&LuvTable[channel.GetMultiInput() == 0 ? 28 : 29]);
    }
    return LuvWord(LuvEntryOf(combination, m_path));
}

void TRcLUVCntrl::AddToLoadLists(HW_Control* control)
{
    if (m_selectorReg) {
        control->AddToList(m_selectorReg.get(), "FullSetup");
    }
}

int32_t TRcLUVCntrl::GetChannelFromADC(const TRcDescBoardA& boardDesc, MvPath path, int32_t adc)
{
    return LuvRouting(boardDesc, path).ChannelOf(adc);
}

int32_t TRcLUVCntrl::GetChannelFromADC(int32_t adc) const
{
    return GetChannelFromADC(*m_boardDesc, m_path, adc);
}

int32_t TRcLUVCntrl::GetChannelFromDigitizerNbr(int32_t digitizer) const
{
    const bool adcDigitizers = LuvDigitizerIsAdc(m_boardDesc->GetDigitizerType());
    if (m_boardDesc->GetMaxChannelCombination() == 1 && !adcDigitizers) {
        return digitizer;
    }
    return GetChannelFromADC(adcDigitizers ? digitizer : digitizer * m_boardDesc->GetNbrOfADCsPerChannel());
}

void TRcLUVCntrl::GetADCNbrs(const TRcChanDesc& chanDesc, const TRcDescBoardA& boardDesc, MvPath path,
                             int32_t* count, int32_t* adcs)
{
    const LuvRouting routing(boardDesc, path);
    const int32_t channel = chanDesc.GetIntChanNbr();
    int32_t found = 0;
    for (int32_t adc = 0; adc < MaxAdcs; ++adc) {
        if (routing.ChannelOf(adc) == channel) {
            if (adcs != nullptr) {
                adcs[found] = adc;
            }
            ++found;
        }
    }
    if (count != nullptr) {
        *count = found;
    }
}

void TRcLUVCntrl::GetLoadedDigitizerNbrs(const TRcDescBoardA& boardDesc, MvPath path,
                                         const TRcChanDesc& chanDesc, int32_t* count, int32_t* digitizers,
                                         int32_t size)
{
    int32_t found = 0;
    const auto append = [&](int32_t digitizer) {
        if (digitizers != nullptr && found < size) {
            digitizers[found] = digitizer;
        }
        ++found;
    };
    if (boardDesc.GetChanCombination() == 0) {
        append(chanDesc.GetIntChanNbr());
    } else {
        const bool adcDigitizers = LuvDigitizerIsAdc(boardDesc.GetDigitizerType());
        const LuvRouting routing(boardDesc, path);
        const int32_t nbrDigitizers = boardDesc.GetNbrOfDigitizers();
        const int32_t channel = chanDesc.GetIntChanNbr();
        for (int32_t digitizer = 0; digitizer < nbrDigitizers; ++digitizer) {
            const int32_t adc = adcDigitizers ? digitizer : digitizer * routing.PerChannel();
            if (routing.ChannelOf(adc) == channel) {
                append(digitizer);
            }
        }
    }
    if (count != nullptr) {
        *count = found;
    }
}

void TRcLUVCntrl::GetLoadedDigitizerNbrs(const TRcChanDesc& chanDesc, int32_t* count, int32_t* digitizers,
                                         int32_t size) const
{
    const std::array<int32_t, 7> key = {m_boardDesc->GetChanCombination(),
                                        m_boardDesc->GetDigitizerType(),
                                        m_boardDesc->GetNbrOfDigitizers(),
                                        m_boardDesc->GetNbrOfADCsPerChannel(),
                                        m_boardDesc->GetNbrOfDigChannels(),
                                        m_path,
                                        chanDesc.GetIntChanNbr()};
    if (m_loaded.count < 0 || m_loaded.key != key) {
        int32_t found = 0;
        GetLoadedDigitizerNbrs(*m_boardDesc, m_path, chanDesc, &found, m_loaded.digitizers.data(), MaxAdcs);
        m_loaded.key = key;
        m_loaded.count = found <= MaxAdcs ? found : -1;
        if (m_loaded.count < 0) {
            GetLoadedDigitizerNbrs(*m_boardDesc, m_path, chanDesc, count, digitizers, size);
            return;
        }
    }
    if (digitizers != nullptr) {
        std::copy_n(m_loaded.digitizers.begin(), std::min(m_loaded.count, std::max(size, 0)), digitizers);
    }
    if (count != nullptr) {
        *count = m_loaded.count;
    }
}

int32_t TRcLUVCntrl::ComputeReadChannel(TRcDescBoardA::Combination combination, int32_t adc, uint32_t word)
{
    constexpr int32_t none = 255;
    const int32_t selector = combination == 9 || combination == 10 ? adc + 2 : adc;
    const auto bit = [word](uint32_t position) { return static_cast<int32_t>((word >> position) & 1); };
    int32_t value = none;
    if (selector >= 0 && selector <= 3) {
        const uint32_t selection = (word >> (16 + 2 * static_cast<uint32_t>(selector))) & 3;
        if (selection == 1) {
            value = selector < 2 ? bit(24) : 3 - bit(27);
        } else if (selection == 2) {
            value = selector < 2 ? 2 + bit(26) : 1 - bit(25);
        }
    }
    if (value == none && (word & 0x00FF0000) != 0) {
        value = 0;
    }
    switch (combination) {
    case 3:
    case 15:
        return 0;
    case 0:
    case 2:
    case 5:
    case 16:
    case 17:
        return value == none ? -1 : value;
    case 1:
    case 4:
    case 6:
        return value == none ? -1 : value / 2;
    case 9:
    case 10:
        return value == none ? -1 : value == 0 ? 0 : value - 1;
    default:
        return -1;
    }
}
