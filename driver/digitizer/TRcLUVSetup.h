#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "MvPath.h"
#include "UTlAttrCoherentEnumLong.h"
#include "UTlAttrCoherentLong.h"
#include "UTlSetupBase.h"
#include "UTlVar.h"

class TRcChanDesc;
class TRcDescBoardA;
class UTlAttrList;

// How the converters of a board are shared among its inputs: which channels
// are used ("input", a bit mask, bit 0 for channel 1) and how many
// interleaved converters each used channel gets ("convertersPerChan"); fewer
// used channels give each more converters and a higher sampling rate. The
// combination has a name ("path") from the board's combination table, which
// the path selector and the calibrators read.
class TRcLUVSetup : public UTlSetupBase
{
public:
    // One row of a combination table.
    struct ChanComb
    {
        int32_t converters;
        int32_t usedMask;
        const char* name;
    };

    static constexpr int32_t NbrInputValues = 13;
    static const char* const s_availableChannelsStrings[NbrInputValues];
    static const int32_t s_availableChannelsValues[NbrInputValues];
    // The tables of boards whose maximum combination is 1, 2 and 4.
    static const ChanComb s_chanCombFor1[1];
    static const ChanComb s_chanCombFor2[3];
    static const ChanComb s_chanCombFor4[11];

    // With enter, the user's setup publishes its attributes.
    TRcLUVSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const Visibility& visibility,
                bool enter);
    TRcLUVSetup(const TRcLUVSetup&) = delete;
    TRcLUVSetup& operator=(const TRcLUVSetup&) = delete;
    ~TRcLUVSetup() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    TRcLUVSetup& Copy(const TRcLUVSetup& other);

    // Requests converters per channel and the used channels, completed to as
    // many channels as the converters leave.
    DDrStatus SetChannelCombination(int32_t converters, int32_t usedMask);
    // The coherent converters per channel and mask; returns the mask.
    int32_t GetChannelCombination(int32_t* converters, int32_t* usedMask) const;
    int32_t GetConvertersPerChannel(const UTlVar::Status& status) const;
    // 1 for two converters per channel, 2 for four, 0 otherwise.
    int32_t GetCombineFactorIndex(const UTlVar::Status& status) const;
    int32_t GetNbrConvertersFromUsedChannels() const;
    int32_t GetTotNbrTORsPerSignal() const;
    bool IsChannelValid(const TRcChanDesc& chanDesc) const;
    // For each channel bit i, the entry of key channels - 1 - i: the
    // converters of a used channel, 0 for an unused one.
    void GetAvailChanMap(std::map<int32_t, int32_t>& map) const;
    MvPath GetPath() const { return m_path; }
    // The combination as the last load left it, which the acquisition was
    // made with: a combination written since reaches the converters only at
    // the next load, so the reads decode the samples by this one. Itself
    // before any load.
    const TRcLUVSetup& GetLoaded() const { return m_loaded ? *m_loaded : *this; }
    MvPath ComputePath() const;
    const char* GetString() const;
    const char* GetStringFromPath(const MvPath& path) const;
    void GetChanCombFromIndex(MvPath path, int32_t* converters, int32_t* usedMask) const;
    // The row of that exact name in the board's table, -1 when none.
    MvPath GetPathFromString(const char* name) const;
    // Whether the timebase's clock is "ExtCkStartStop", set before each Update.
    void SetStartStop(bool startStop) { m_startStop = startStop; }

private:
    void RemoveAttributes();
    DDrStatus SetAvailableChannels(UTlAttrCoherentEnumLong& input, bool allChannelsOnly);
    std::span<const ChanComb> CombinationTable() const;
    // The rows the board's paths cover.
    std::span<const ChanComb> PathRows() const;
    int32_t NbrChannels() const;
    int32_t MaxCombination() const;

    UTlAttrList& m_attrList;
    const TRcDescBoardA& m_boardDesc;
    UTlAttrCoherentLong m_nbrConverters;
    UTlAttrCoherentEnumLong m_usedChannels;
    uint32_t m_allChannelsMask = 0;
    MvPath m_path = 0;
    bool m_startStop = false;
    std::unique_ptr<TRcLUVSetup> m_loaded;
};
