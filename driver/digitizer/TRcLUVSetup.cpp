#include "TRcLUVSetup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TRcChanDesc.h"
#include "TRcDescBoardA.h"
#include "UTlAttrList.h"
#include "UTlFunc.h"

namespace {

// Channel bits live in a 32-bit mask.
constexpr int32_t LuvMaskBits = 32;

uint32_t LuvAllChannels(int32_t channels)
{
    if (channels <= 0) {
        return 0;
    }
    return channels >= LuvMaskBits ? std::numeric_limits<uint32_t>::max() : (1u << channels) - 1u;
}

} // namespace

const char* const TRcLUVSetup::s_availableChannelsStrings[NbrInputValues] = {"Not available",
                                                                             "Ch1",
                                                                             "Ch2",
                                                                             "Ch1Ch2",
                                                                             "Ch3",
                                                                             "Ch1Ch3",
                                                                             "Ch2Ch3",
                                                                             "Ch4",
                                                                             "Ch1Ch4",
                                                                             "Ch2Ch4",
                                                                             "Ch3Ch4",
                                                                             "Ch1Ch2Ch3Ch4",
                                                                             "Ch1Ch2Ch3Ch4Ch5Ch6Ch7Ch8"};
const int32_t TRcLUVSetup::s_availableChannelsValues[NbrInputValues] = {0, 1, 2,  3,  4,  5,  6,
                                                                        8, 9, 10, 12, 15, 255};

const TRcLUVSetup::ChanComb TRcLUVSetup::s_chanCombFor1[1] = {{1, 0x1, "Combine1"}};
const TRcLUVSetup::ChanComb TRcLUVSetup::s_chanCombFor2[3] = {
    {1, 0x3, "Combine1"}, {2, 0x1, "Combine2Ch1"}, {2, 0x2, "Combine2Ch2"}};
const TRcLUVSetup::ChanComb TRcLUVSetup::s_chanCombFor4[11] = {
    {1, 0xF, "Combine1"},       {2, 0x3, "Combine2Ch1Ch2"}, {2, 0x5, "Combine2Ch1Ch3"},
    {2, 0x9, "Combine2Ch1Ch4"}, {2, 0x6, "Combine2Ch2Ch3"}, {2, 0xA, "Combine2Ch2Ch4"},
    {2, 0xC, "Combine2Ch3Ch4"}, {4, 0x1, "Combine4Ch1"},    {4, 0x2, "Combine4Ch2"},
    {4, 0x4, "Combine4Ch3"},    {4, 0x8, "Combine4Ch4"}};

TRcLUVSetup::TRcLUVSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const Visibility& visibility,
                         bool enter)
    : m_attrList(attrList), m_boardDesc(boardDesc),
      m_nbrConverters("m_nbrConverters", MvAttrAccessReadOnly, MvAttrCategoryInstrument, 0,
                      "convertersPerChan"),
      m_usedChannels("m_usedChannels", MvAttrAccessReadWrite, MvAttrCategoryInstrument, 0, "input"),
      m_allChannelsMask(LuvAllChannels(boardDesc.GetNbrOfDigChannels()))
{
    const auto allChannels = static_cast<int32_t>(m_allChannelsMask);
    m_usedChannels.Init(allChannels, NbrInputValues, s_availableChannelsValues, s_availableChannelsStrings);
    SetAvailableChannels(m_usedChannels, false);
    m_usedChannels.Set(allChannels, UTlAttrA::Consistency::UpdateAttribute);
    const bool publish = visibility.GetLevel() == Visibility::Publish && enter;
    try {
        if (NbrChannels() > 0) {
            m_nbrConverters.Init(1, 1, MaxCombination(), 1);
            if (publish) {
                m_attrList.AddAttribute(&m_nbrConverters);
            }
        }
        if (publish) {
            m_attrList.AddAttribute(&m_usedChannels);
        }
        m_path = ComputePath();
    } catch (...) {
        // No destructor runs for a setup whose construction threw.
        RemoveAttributes();
        throw;
    }
}

TRcLUVSetup::~TRcLUVSetup()
{
    RemoveAttributes();
}

void TRcLUVSetup::RemoveAttributes()
{
    m_attrList.RemoveAttribute(&m_nbrConverters);
    m_attrList.RemoveAttribute(&m_usedChannels);
}

int32_t TRcLUVSetup::NbrChannels() const
{
    return m_boardDesc.GetNbrOfDigChannels();
}

int32_t TRcLUVSetup::MaxCombination() const
{
    return m_boardDesc.GetMaxChannelCombination();
}

DDrStatus TRcLUVSetup::SetAvailableChannels(UTlAttrCoherentEnumLong& input, bool allChannelsOnly)
{
    const int32_t channels = NbrChannels();
    const int32_t maxCombination = MaxCombination();
    auto offer = [&input](auto&& rule) {
        DDrStatus status;
        for (const int32_t value : s_availableChannelsValues) {
            status.KeepWorse(input.SetAvailable(value, rule(value)));
        }
        return status;
    };
    if (maxCombination == 0 || channels <= 0) {
        return offer([](int32_t value) { return value == 0; });
    }
    if (maxCombination == 1 || allChannelsOnly) {
        const auto allChannels = static_cast<int32_t>(m_allChannelsMask);
        return offer([allChannels](int32_t value) { return value == allChannels; });
    }
    switch (channels) {
    case 1:
        return offer([](int32_t value) { return value == 1; });
    case 2:
        return offer([](int32_t value) { return value >= 1 && value <= 3; });
    case 4:
        return offer([](int32_t value) { return value != 0 && value != 255; });
    default:
        return DDrStatus();
    }
}

DDrStatus TRcLUVSetup::Update()
{
    if (NbrChannels() <= 0) {
        return DDrStatus();
    }
    m_nbrConverters.SetLimits(1, m_startStop ? 1 : MaxCombination());
    const DDrStatus status = SetAvailableChannels(m_usedChannels, m_startStop);
    m_usedChannels.Update();
    m_nbrConverters.Set(GetNbrConvertersFromUsedChannels(), UTlAttrA::Consistency::SetOnly);
    m_nbrConverters.Update();
    m_path = ComputePath();
    return status;
}

void TRcLUVSetup::BackAnnotate()
{
    m_nbrConverters.BackAnnotate();
    m_usedChannels.BackAnnotate();
}

void TRcLUVSetup::SaveSetup()
{
    m_nbrConverters.SaveParam();
    m_usedChannels.SaveParam();
    if (!m_loaded) {
        m_loaded = std::make_unique<TRcLUVSetup>(m_attrList, m_boardDesc, Visibility::Private, false);
    }
    m_loaded->Copy(*this);
}

TRcLUVSetup& TRcLUVSetup::Copy(const TRcLUVSetup& other)
{
    m_nbrConverters.CopyCoherent(other.m_nbrConverters);
    m_usedChannels.CopyCoherent(other.m_usedChannels);
    m_startStop = other.m_startStop;
    m_path = other.m_path;
    return *this;
}

DDrStatus TRcLUVSetup::SetChannelCombination(int32_t converters, int32_t usedMask)
{
    const int32_t maxCombination = MaxCombination();
    int32_t granted = std::clamp(converters, 1, std::max(maxCombination, 1));
    if (maxCombination == 4 && granted == 3) {
        granted = 4;
    }
    m_nbrConverters.Set(granted, UTlAttrA::Consistency::SetOnly);
    const int32_t channels = std::min(NbrChannels(), LuvMaskBits);
    const int32_t allowed = std::max(NbrChannels(), 0) / granted;
    uint32_t mask = static_cast<uint32_t>(usedMask) & m_allChannelsMask;
    int32_t kept = 0;
    for (int32_t bit = 0; bit < channels; ++bit) {
        const uint32_t channel = 1u << bit;
        if ((mask & channel) != 0 && ++kept > allowed) {
            mask &= ~channel;
        }
    }
    for (int32_t bit = 0; bit < channels && kept < allowed; ++bit) {
        const uint32_t channel = 1u << bit;
        if ((mask & channel) == 0) {
            mask |= channel;
            ++kept;
        }
    }
    const auto requested = static_cast<int32_t>(mask);
    m_usedChannels.Set(requested, UTlAttrA::Consistency::SetOnly);
    m_path = ComputePath();
    return granted == converters && requested == usedMask ? DDrStatus()
                                                          : DDrStatus(MORVANE_WARN_SETUP_ADAPTED);
}

int32_t TRcLUVSetup::GetChannelCombination(int32_t* converters, int32_t* usedMask) const
{
    const int32_t mask = m_usedChannels.Get();
    if (converters != nullptr) {
        *converters = m_nbrConverters.Get();
    }
    if (usedMask != nullptr) {
        *usedMask = mask;
    }
    return mask;
}

int32_t TRcLUVSetup::GetConvertersPerChannel(const UTlVar::Status& status) const
{
    return m_nbrConverters.Get(status);
}

int32_t TRcLUVSetup::GetCombineFactorIndex(const UTlVar::Status& status) const
{
    switch (m_nbrConverters.Get(status)) {
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return 0;
    }
}

// With no channel in use the count is the largest there is, which the
// update brings down to the board's maximum.
int32_t TRcLUVSetup::GetNbrConvertersFromUsedChannels() const
{
    const int32_t used = std::popcount(static_cast<uint32_t>(m_usedChannels.Get()) & m_allChannelsMask);
    if (used == 0) {
        return std::numeric_limits<int32_t>::max();
    }
    return std::max(UTlFunc::RoundClip_f64Tos32(static_cast<double>(MaxCombination()) / used), 1);
}

int32_t TRcLUVSetup::GetTotNbrTORsPerSignal() const
{
    const int32_t combination = m_boardDesc.GetChanCombination();
    if (combination == 11 || combination == 7 || combination == 13) {
        return 1;
    }
    return m_nbrConverters.Get() * m_boardDesc.GetNbrOfADCsPerChannel();
}

bool TRcLUVSetup::IsChannelValid(const TRcChanDesc& chanDesc) const
{
    const int32_t user = chanDesc.GetUserChanNbr();
    const int32_t channels = NbrChannels();
    if (user < 1 || channels <= 0) {
        return false;
    }
    const int32_t bit = (user - 1) % channels;
    return bit < LuvMaskBits && (static_cast<uint32_t>(m_usedChannels.Get()) & (1u << bit)) != 0;
}

void TRcLUVSetup::GetAvailChanMap(std::map<int32_t, int32_t>& map) const
{
    const int32_t channels = std::min(NbrChannels(), LuvMaskBits);
    const auto mask = static_cast<uint32_t>(m_usedChannels.Get());
    for (int32_t bit = 0; bit < channels; ++bit) {
        map[channels - 1 - bit] = (mask & (1u << bit)) != 0 ? m_nbrConverters.Get() : 0;
    }
}

std::span<const TRcLUVSetup::ChanComb> TRcLUVSetup::CombinationTable() const
{
    switch (MaxCombination()) {
    case 1:
        return s_chanCombFor1;
    case 2:
        return s_chanCombFor2;
    case 4:
        return s_chanCombFor4;
    default:
        return {};
    }
}

std::span<const TRcLUVSetup::ChanComb> TRcLUVSetup::PathRows() const
{
    const std::span<const ChanComb> table = CombinationTable();
    const auto paths = static_cast<std::size_t>(std::max(m_boardDesc.GetNbrPath(), 0));
    return table.first(std::min(paths, table.size()));
}

MvPath TRcLUVSetup::ComputePath() const
{
    const int32_t converters = m_nbrConverters.Get();
    if (converters <= 1) {
        return 0;
    }
    const int32_t mask = m_usedChannels.Get();
    const std::span<const ChanComb> rows = PathRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].converters == converters && rows[row].usedMask == mask) {
            return static_cast<MvPath>(row);
        }
    }
    return 0;
}

const char* TRcLUVSetup::GetString() const
{
    return GetStringFromPath(ComputePath());
}

const char* TRcLUVSetup::GetStringFromPath(const MvPath& path) const
{
    const std::span<const ChanComb> table = CombinationTable();
    return path >= 0 && static_cast<std::size_t>(path) < table.size()
               ? table[static_cast<std::size_t>(path)].name
               : "";
}

void TRcLUVSetup::GetChanCombFromIndex(MvPath path, int32_t* converters, int32_t* usedMask) const
{
    const std::span<const ChanComb> table = CombinationTable();
    if (path < 0 || static_cast<std::size_t>(path) >= table.size()) {
        return;
    }
    if (converters != nullptr) {
        *converters = table[static_cast<std::size_t>(path)].converters;
    }
    if (usedMask != nullptr) {
        *usedMask = table[static_cast<std::size_t>(path)].usedMask;
    }
}

MvPath TRcLUVSetup::GetPathFromString(const char* name) const
{
    const std::span<const ChanComb> table = CombinationTable();
    for (std::size_t row = 0; name != nullptr && row < table.size(); ++row) {
        if (std::strcmp(table[row].name, name) == 0) {
            return static_cast<MvPath>(row);
        }
    }
    return -1;
}
