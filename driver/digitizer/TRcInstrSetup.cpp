#include "TRcInstrSetup.h"

#include "DDrBoardId.h"

TRcInstrSetup::~TRcInstrSetup() = default;

TRcChannelSetup* TRcInstrSetup::GetSetupOfChannel_IntNb(const DDrBoardId& board, int32_t channel) const
{
    const uint32_t module = board.GetValue();
    if (module >= m_nbrBoards || module >= MaxBoards || channel >= MaxChannels) {
        return nullptr;
    }
    return channel < 0 ? m_trigInputSetups[module] : m_channelSetups[module][static_cast<size_t>(channel)];
}

GEnChannelSetup* TRcInstrSetup::GetSetupOfGEnChannel_IntNb(const DDrBoardId& board, int32_t channel) const
{
    const uint32_t module = board.GetValue();
    if (module >= m_nbrBoards || module >= MaxBoards || channel < 0 || channel >= MaxChannels) {
        return nullptr;
    }
    return m_genChannelSetups[module][static_cast<size_t>(channel)];
}

TRcSupportSetup* TRcInstrSetup::GetSupportSetup(const DDrBoardId& board) const
{
    const uint32_t module = board.GetValue();
    return module < m_nbrBoards && module < MaxBoards ? m_supportSetups[module] : nullptr;
}

TRcZkbusSetup* TRcInstrSetup::GetZkbusSetup(const DDrBoardId& board) const
{
    const uint32_t module = board.GetValue();
    return module < m_nbrBoards && module < MaxBoards ? m_zkbusSetups[module] : nullptr;
}
