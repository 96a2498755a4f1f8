#include "TRcTriggerSetup.h"

#include "DDrBoardId.h"
#include "TRcChanDesc.h"
#include "TRcTriggerSource.h"

namespace {

constexpr uint32_t SetupModuleMask = 0xF;
constexpr uint32_t SetupModuleShift = 16;
constexpr uint32_t SetupSecondExternalBit = 0x40000000;
constexpr int32_t SetupHwSecondExternal = 6;
constexpr int32_t SetupHwFirstExternal = 7;

} // namespace

TRcTriggerSetup::~TRcTriggerSetup() = default;

uint32_t TRcTriggerSetup::GetTrigSourcePattern() const
{
    uint32_t pattern = 0;
    const auto addRequested = [&pattern](const TRcTriggerSource* source) {
        if (source != nullptr && source->GetIsRequested() && source->GetChanDesc() != nullptr) {
            pattern |= source->GetChanDesc()->GetTrigSrcPattern();
        }
    };
    for (uint32_t board = 0; IsBoardKnown(board); ++board) {
        for (int32_t index = 0; index < m_nbrIntSources[board] && index < MaxIntSources; ++index) {
            addRequested(m_intSources[board][static_cast<size_t>(index)]);
        }
        for (int32_t index = 0; index < m_nbrExtSources[board] && index < MaxExtSources; ++index) {
            addRequested(m_extSources[board][static_cast<size_t>(index)]);
        }
    }
    return pattern;
}

int32_t TRcTriggerSetup::GetNbrOfInternalTrigSources(const DDrBoardId& board) const
{
    return IsBoardKnown(board.GetValue()) ? m_nbrIntSources[board.GetValue()] : 0;
}

int32_t TRcTriggerSetup::GetNbrOfExternalTrigSources(const DDrBoardId& board) const
{
    return IsBoardKnown(board.GetValue()) ? m_nbrExtSources[board.GetValue()] : 0;
}

TRcTriggerSource* TRcTriggerSetup::GetSource(const DDrBoardId& board, int32_t index) const
{
    const uint32_t module = board.GetValue();
    if (!IsBoardKnown(module)) {
        return nullptr;
    }
    if (index >= 0) {
        return index < m_nbrIntSources[module] && index < MaxIntSources
                   ? m_intSources[module][static_cast<size_t>(index)]
                   : nullptr;
    }
    const int32_t external = -index - 1;
    return external < m_nbrExtSources[module] && external < MaxExtSources
               ? m_extSources[module][static_cast<size_t>(external)]
               : nullptr;
}

TRcTriggerSource* TRcTriggerSetup::GetSetupOfTrigSource(const TRcChanDesc& chanDesc) const
{
    const auto entry = m_sourcesByUserNbr.find(chanDesc.GetUserChanNbr());
    return entry != m_sourcesByUserNbr.end() ? entry->second : nullptr;
}

void TRcTriggerSetup::GetCurrentTrigSrc(int32_t* hwSource, TRcTriggerSource** source) const
{
    const uint32_t pattern = GetTrigSourcePattern();
    const DDrBoardId module((pattern >> SetupModuleShift) & SetupModuleMask);
    int32_t hw = 0;
    TRcTriggerSource* found = nullptr;
    for (int32_t index = 0; index < GetNbrOfInternalTrigSources(module); ++index) {
        TRcTriggerSource* candidate = GetSource(module, index);
        if (candidate != nullptr && candidate->GetIsCurrentEnabled() && candidate->GetChanDesc() != nullptr) {
            hw = candidate->GetChanDesc()->GetIntChanNbr();
            found = candidate;
            break;
        }
    }
    if (found == nullptr) {
        const bool second = (pattern & SetupSecondExternalBit) != 0;
        hw = second ? SetupHwSecondExternal : SetupHwFirstExternal;
        found = GetSource(module, second ? -2 : -1);
    }
    if (hwSource != nullptr) {
        *hwSource = hw;
    }
    if (source != nullptr) {
        *source = found;
    }
}
