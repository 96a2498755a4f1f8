#pragma once

#include "DDrAvgValueType.h"
#include "TRcAveragerSetupA.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrCoherentScale.h"
#include "UTlScale.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TRcAcqSetup;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDescBoardA;
class TRcLUVSetup;
class UTlAttrList;

// The averager settings of the HQxxx averagers (one or two channels that
// average, detect peaks, build time-to-digital histograms and stream
// segments): instrument-wide settings, one row of settings and user gates
// per channel, reached by attribute or by parameter name. Limits follow the
// descriptor, the acquisition mode, the channel combination and the
// channels' vertical settings at every update.
class TRcAveragerSetupHQxxx : public TRcAveragerSetupA
{
public:
    // Rows are kept for at most this many channels.
    static constexpr int32_t MaxRows = 2;

    struct Gate
    {
        int32_t start;
        int32_t length;
    };

    // One channel setup per digitizer channel of the board, in internal
    // order; rows stop at the first missing one.
    TRcAveragerSetupHQxxx(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                          const std::vector<TRcChannelSetup*>& channels, const TRcAcqSetup& acqSetup,
                          const TRcLUVSetup& luvSetup, const Visibility& visibility);
    TRcAveragerSetupHQxxx(const TRcAveragerSetupHQxxx&) = delete;
    TRcAveragerSetupHQxxx& operator=(const TRcAveragerSetupHQxxx&) = delete;
    ~TRcAveragerSetupHQxxx() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    // Adapts every value to its limits; reports nothing.
    DDrStatus Update() override;
    int32_t GetMemSamples(const UTlVar::Status& status) const override;
    int32_t GetMemSegments(const UTlVar::Status& status) const override;
    int32_t GetNbrWaveforms(const UTlVar::Status& status) const override;
    int32_t GetStartDelay(const UTlVar::Status& status) const override;
    int32_t GetStopDelay(const UTlVar::Status& status) const override;
    DDrStatus SetMemSamples(int32_t samples) override;
    DDrStatus SetMemSegments(int32_t segments) override;
    DDrStatus SetNbrWaveforms(int32_t waveforms) override;
    DDrStatus SetStartDelay(int32_t delay) override;
    DDrStatus SetStopDelay(int32_t delay) override;
    TRcAveragerSetupA& Copy(const TRcAveragerSetupA& other) override;

    int32_t GetADCsPerChan() const;
    // The row of a client channel: N - 1 for channel 0 or one beyond the
    // rows, else N - channel; -1 without rows.
    int32_t IntChanNbr(int32_t channel) const;
    int32_t GetNbrRows() const { return static_cast<int32_t>(m_rows.size()); }
    int32_t GetVariant() const { return m_variant; }
    int32_t GetGranularity() const { return m_granularity; }

    // By parameter name: 32-bit integers, or 64-bit reals for the levels in
    // volts. `changed`, when given, tells whether the current value moved,
    // which a set that answers a failure may have done all the same.
    DDrStatus SetAttribute(int32_t channel, const char* name, const void* value, bool* changed = nullptr);
    DDrStatus GetAttribute(int32_t channel, const char* name, void* value,
                           const UTlVar::Status& status) const;
    // A known name whose value is of the other type than the caller's
    // storage: VI_ERROR_PARAMETER4. Unknown names are left to the set and
    // get.
    static DDrStatus CheckValueType(const char* name, DDrAvgValueType type);
    // The hardware code of a level parameter.
    DDrStatus GetAttributeHW(int32_t channel, const char* name, int32_t* value) const;

    // The user gates of a channel; array types 0 and 1 address the same
    // gates. The objects are copied as bytes: a caller's array of them may
    // lie at any address.
    DDrStatus SetConfigArray(int32_t channel, int32_t type, const void* source, int32_t count);
    DDrStatus GetConfigArray(int32_t channel, int32_t type, void* destination, int32_t count) const;
    DDrStatus GetNbrConfigObjects(int32_t channel, int32_t type, int32_t* count) const;
    void UpdateGate(int32_t row);
    // Keeps the coherent gates as the ones the acquisition runs with.
    void SaveSetupOnSwitch();
    // The row is the descriptor's internal channel number.
    DDrStatus GetGatesSize(const UTlVar::Status& status, const TRcChanDesc& chanDesc, int32_t* total) const;
    DDrStatus GetGateType(const UTlVar::Status& status, const TRcChanDesc& chanDesc, int32_t* type) const;
    void SetNewGatePara(bool changed) { m_newGatePara = changed; }
    bool GetNewGatePara() const { return m_newGatePara; }

private:
    struct Row;
    struct Parameter;
    struct Named
    {
        const char* client;
        UTlAttrA* attribute;
    };

    static const Parameter* ExtractAttribute(const char* name);
    UTlAttrA* Find(const Parameter& parameter, int32_t row) const;
    std::vector<UTlAttrCoherentA*> InstrumentAttributes() const;
    // The attributes the list takes, in the order they are added.
    std::vector<UTlAttrA*> Published() const;
    void BuildRow(int32_t index, TRcChannelSetup& channel);
    void UpdateLimits(int32_t increment);
    void UpdateRow(int32_t index);
    bool IsGateArray(int32_t channel, int32_t type) const;

    UTlAttrList& m_attrList;
    const TRcAcqSetup& m_acqSetup;
    const TRcLUVSetup& m_luvSetup;
    bool m_published;
    int32_t m_variant;
    int32_t m_memSamples;
    int32_t m_effectiveMemSamples;
    int32_t m_demuxFactor;
    int32_t m_granularity;
    int32_t m_gateMaximum = 1;
    // The round robins' range of the variant, which a histogram narrows or
    // widens only while it runs.
    int32_t m_robinsMinimum = 0;
    int32_t m_robinsMaximum = 0;
    bool m_newGatePara = false;
    UTlAttrCoherentLong m_ditherRange;
    UTlAttrCoherentEnum m_trigResync;
    UTlAttrCoherentLong m_nbrSegments;
    UTlAttrCoherentEnum m_trigAlways;
    UTlAttrCoherentLong m_nbrRoundRobins;
    UTlAttrCoherentEnum m_tstampClock;
    UTlAttrCoherentEnum m_markerLatchMode;
    UTlAttrCoherentLong m_nbrWforms;
    UTlAttrCoherentLong m_strtDelay;
    UTlAttrCoherentLong m_wfmLength;
    UTlAttrCoherentLong m_stopDelay;
    UTlAttrCoherentLong m_trigTimeout;
    UTlAttrCoherentEnum m_P1Control;
    UTlAttrCoherentEnum m_P2Control;
    UTlAttrCoherentEnum m_contAccu;
    UTlAttrCoherentEnum m_startVeto;
    UTlAttrCoherentEnum m_attrHistoMode;
    UTlAttrCoherentEnum m_attrHistoDepth;
    UTlAttrCoherentEnum m_attrHistoHorzRes;
    UTlAttrCoherentEnum m_attrHistoVertRes;
    std::array<UTlAttrCoherentLong, 4> m_peakCodes;
    std::vector<std::unique_ptr<Row>> m_rows;
    // Kept from the constructor: a destructor that built the list again
    // would allocate, and one run while an open that found no memory
    // unwinds would end the process.
    std::vector<UTlAttrA*> m_publishedAttributes;
};
