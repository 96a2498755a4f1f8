#pragma once

#include "TRcAveragerSetupA.h"
#include "TRcDescBoardA.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"

#include <array>
#include <cstdint>
#include <functional>

class TRcAcqSetup;
class TRcBoard;
class TRcLUVSetup;
class UTlAttrList;

// The instrument-wide averager settings of the Brisa family (record length,
// segments, waveforms, delays, dithering, interpolation, histogram
// resolutions), meaningful in the acquisition modes "PeakTDC" and
// "Averager". The family's averager control reads the coherent values.
class TRcAveragerSetupBrisa : public TRcAveragerSetupA
{
public:
    // The internal memory, in samples, of a board's loaded firmware for an
    // acquisition mode; the Brisa family installs it at load.
    using FirmwareMemory = std::function<uint64_t(const TRcBoard& board, const TRcDescBoardA::AcqMode& mode)>;

    static void SetFirmwareMemoryHook(FirmwareMemory hook);
    static const FirmwareMemory& GetFirmwareMemoryHook();

    TRcAveragerSetupBrisa(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcBoard& board,
                          const TRcAcqSetup& acqSetup, const TRcLUVSetup& luvSetup,
                          const Visibility& visibility);
    TRcAveragerSetupBrisa(const TRcAveragerSetupBrisa&) = delete;
    TRcAveragerSetupBrisa& operator=(const TRcAveragerSetupBrisa&) = delete;
    ~TRcAveragerSetupBrisa() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    // Outside "PeakTDC" and "Averager" nothing changes.
    DDrStatus Update() override;
    int32_t GetMemSamples(const UTlVar::Status& status) const override
    {
        return m_nbrSamplesPerSeg.Get(status);
    }
    int32_t GetMemSegments(const UTlVar::Status& status) const override { return m_nbrSegments.Get(status); }
    int32_t GetNbrWaveforms(const UTlVar::Status& status) const override
    {
        return m_nbrWaveforms.Get(status);
    }
    int32_t GetStartDelay(const UTlVar::Status& status) const override { return m_strtDelay.Get(status); }
    int32_t GetStopDelay(const UTlVar::Status& status) const override { return m_stopDelay.Get(status); }
    DDrStatus SetMemSamples(int32_t samples) override;
    DDrStatus SetMemSegments(int32_t segments) override;
    DDrStatus SetNbrWaveforms(int32_t waveforms) override;
    DDrStatus SetStartDelay(int32_t delay) override;
    DDrStatus SetStopDelay(int32_t delay) override;
    TRcAveragerSetupA& Copy(const TRcAveragerSetupA& other) override;

    int32_t GetNbrRoundRobins() const { return m_nbrRoundRobins.Get(); }
    int32_t GetDitherRange() const { return m_ditherRange.Get(); }
    bool GetTrigAlways() const { return m_trigAlways.Get() != 0; }
    bool GetSyncOnTrigOutSync() const { return m_syncOnTrigOutSync.Get() != 0; }
    bool GetDitherEnable() const { return m_ditherEnable.Get() != 0; }
    bool GetDitherForce() const { return m_ditherForce.Get() != 0; }
    bool GetInterpEnable() const { return m_interpEnable.Get() != 0; }
    int32_t GetHistoResoHorz() const { return m_histoResoHorz.Get(); }
    int32_t GetHistoResoVert() const { return m_histoResoVert.Get(); }

private:
    static constexpr size_t NbrAttributes = 14;

    // In the order they are listed.
    std::array<UTlAttrA*, NbrAttributes> Attributes();
    std::array<UTlAttrCoherentA*, NbrAttributes> CoherentAttributes();
    // Samples per step of the record length in the mode: the converters'
    // granularity, or the averager's share of 512 per channel.
    int64_t SampleStep(const TRcDescBoardA::AcqMode& mode) const;

    UTlAttrList& m_attrList;
    const TRcDescBoardA& m_boardDesc;
    const TRcBoard& m_board;
    const TRcAcqSetup& m_acqSetup;
    const TRcLUVSetup& m_luvSetup;
    // The descriptor's demultiplexing factor times its converters per
    // channel, at least 1.
    int64_t m_granularity;
    UTlAttrCoherentLong m_nbrSamplesPerSeg;
    UTlAttrCoherentLong m_nbrSegments;
    UTlAttrCoherentLong m_nbrWaveforms;
    UTlAttrCoherentLong m_nbrRoundRobins;
    UTlAttrCoherentLong m_strtDelay;
    UTlAttrCoherentLong m_stopDelay;
    UTlAttrCoherentEnum m_trigAlways;
    UTlAttrCoherentEnum m_syncOnTrigOutSync;
    UTlAttrCoherentEnum m_ditherEnable;
    UTlAttrCoherentEnum m_ditherForce;
    UTlAttrCoherentLong m_ditherRange;
    UTlAttrCoherentEnum m_interpEnable;
    UTlAttrCoherentLong m_histoResoHorz;
    UTlAttrCoherentLong m_histoResoVert;
    // Both entries of every choice are offered.
    std::array<bool, 2> m_offOnAvailable{true, true};
};
