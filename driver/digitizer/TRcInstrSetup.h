#pragma once

#include <array>
#include <cstdint>

class DDrBoardId;
class GEnChannelSetup;
class GEnTimebaseSetup;
class TRcAcqSetup;
class TRcChannelSetup;
class TRcFCounterSetup;
class TRcLUVSetup;
class TRcSupportSetup;
class TRcTbSetup;
class TRcTriggerSetup;
class TRcZkbusSetup;

// Every setup of one instrument for one setup type: the acquisition,
// channel-combination, timebase, trigger and counter setups and, per module,
// its support, sync-bus and channel setups. The board parts read the
// coherent values of the setups of their own module.
class TRcInstrSetup
{
public:
    static constexpr uint32_t MaxBoards = 20;
    static constexpr int32_t MaxChannels = 8;

    TRcInstrSetup(const TRcInstrSetup&) = delete;
    TRcInstrSetup& operator=(const TRcInstrSetup&) = delete;
    virtual ~TRcInstrSetup();

    // The setup of an internal channel of the module; a negative channel
    // gives the module's trigger-input channel setup. Null when there is
    // none.
    TRcChannelSetup* GetSetupOfChannel_IntNb(const DDrBoardId& board, int32_t channel) const;
    // Always present.
    TRcAcqSetup& GetAcqSetup() const { return *m_acqSetup; }
    TRcTriggerSetup& GetTrigSetup() const { return *m_trigSetup; }
    TRcLUVSetup& GetLUVSetup() const { return *m_luvSetup; }
    // Null for the timebase types without one.
    TRcTbSetup* GetTbSetup() const { return m_tbSetup; }
    // Null unless the master has a frequency counter.
    TRcFCounterSetup* GetFCounterSetup() const { return m_fcounterSetup; }
    // Null for a module out of the instrument.
    TRcSupportSetup* GetSupportSetup(const DDrBoardId& board) const;
    TRcZkbusSetup* GetZkbusSetup(const DDrBoardId& board) const;
    // The generator setups of a generator instrument; null otherwise.
    GEnTimebaseSetup* GetGEnTimebaseSetup() const { return m_genTbSetup; }
    GEnChannelSetup* GetSetupOfGEnChannel_IntNb(const DDrBoardId& board, int32_t channel) const;

protected:
    TRcInstrSetup() = default;

    uint32_t m_nbrBoards = 0;
    TRcAcqSetup* m_acqSetup = nullptr;
    TRcTriggerSetup* m_trigSetup = nullptr;
    TRcLUVSetup* m_luvSetup = nullptr;
    TRcTbSetup* m_tbSetup = nullptr;
    TRcFCounterSetup* m_fcounterSetup = nullptr;
    std::array<TRcSupportSetup*, MaxBoards> m_supportSetups{};
    std::array<TRcZkbusSetup*, MaxBoards> m_zkbusSetups{};
    std::array<TRcChannelSetup*, MaxBoards> m_trigInputSetups{};
    std::array<std::array<TRcChannelSetup*, MaxChannels>, MaxBoards> m_channelSetups{};
    GEnTimebaseSetup* m_genTbSetup = nullptr;
    std::array<std::array<GEnChannelSetup*, MaxChannels>, MaxBoards> m_genChannelSetups{};
};
