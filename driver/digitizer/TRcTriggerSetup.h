#pragma once

#include <array>
#include <cstdint>
#include <map>

class DDrBoardId;
class TRcChanDesc;
class TRcTriggerSource;

// The instrument-wide trigger configuration of one or several modules: the
// trigger sources of every module (its digitizer channels, then its first
// and second external inputs), the trigger class, and which sources drive
// the trigger. The trigger controls ask it for the source that drives the
// trigger and for the source of a channel.
class TRcTriggerSetup
{
public:
    static constexpr uint32_t MaxBoards = 20;
    static constexpr int32_t MaxIntSources = 8;
    static constexpr int32_t MaxExtSources = 2;
    // The trigger class: 0 "Edge", 1 "TV", 2 "HoldOff", 3 to 6 the logical
    // combinations.
    static constexpr int32_t ClassTV = 1;
    static constexpr int32_t ClassHoldOff = 2;

    TRcTriggerSetup(const TRcTriggerSetup&) = delete;
    TRcTriggerSetup& operator=(const TRcTriggerSetup&) = delete;
    virtual ~TRcTriggerSetup();

    // The coherent trigger class.
    int32_t GetTrigClass() const { return m_trigClass; }
    // The pattern bits of every source asked to be enabled.
    uint32_t GetTrigSourcePattern() const;
    int32_t GetNbrOfInternalTrigSources(const DDrBoardId& board) const;
    int32_t GetNbrOfExternalTrigSources(const DDrBoardId& board) const;
    // Index 0 and above an internal source of the module, -1 its first
    // external source, -2 its second; null for any other.
    TRcTriggerSource* GetSource(const DDrBoardId& board, int32_t index) const;
    // The source of the channel's user number, or null.
    TRcTriggerSource* GetSetupOfTrigSource(const TRcChanDesc& chanDesc) const;
    // The source that drives the trigger and its hardware number: an
    // internal channel number, 6 for the second external input, 7 for the
    // first (the source null when the module has no such input).
    void GetCurrentTrigSrc(int32_t* hwSource, TRcTriggerSource** source) const;
    // The mean trigger-path delay of the enabled sources, and the sync-bus
    // trigger delay between the trigger master and the board, seconds; the
    // board configurations take both into the delay compensation.
    double GetTrigSrcDelay() const { return m_trigSrcDelay; }
    double GetZkbusTrigDelay() const { return m_zkbusTrigDelay; }

protected:
    TRcTriggerSetup() = default;

    uint32_t m_nbrBoards = 0;
    std::array<std::array<TRcTriggerSource*, MaxIntSources>, MaxBoards> m_intSources{};
    std::array<int32_t, MaxBoards> m_nbrIntSources{};
    std::array<std::array<TRcTriggerSource*, MaxExtSources>, MaxBoards> m_extSources{};
    std::array<int32_t, MaxBoards> m_nbrExtSources{};
    std::map<int32_t, TRcTriggerSource*> m_sourcesByUserNbr;
    int32_t m_trigClass = 0;
    double m_trigSrcDelay = 0.0;
    double m_zkbusTrigDelay = 0.0;

private:
    bool IsBoardKnown(uint32_t board) const { return board < m_nbrBoards && board < MaxBoards; }
};
