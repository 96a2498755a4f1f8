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

    enum TrigAlways : int32_t
    {
        TrigAlwaysOff = 0,
        TrigAlwaysOn = 1
    };
    enum SyncOnTrigOutSync : int32_t
    {
        SyncOnTrigOutSyncOff = 0,
        SyncOnTrigOutSyncOn = 1
    };
    enum DitherEnable : int32_t
    {
        DitherEnableOff = 0,
        DitherEnableOn = 1
    };
    enum DitherForce : int32_t
    {
        DitherForceOff = 0,
        DitherForceOn = 1
    };
    enum InterpEnable : int32_t
    {
        InterpEnableOff = 0,
        InterpEnableOn = 1
    };

    // Each setting's requested (0), current (1) or saved (2) value. A
    // setter stores the request and brings the setting's current value to
    // it within its limits, answering MORVANE_WARN_SETUP_ADAPTED when that
    // differs; the setup as a whole is the caller's to update.
    int32_t GetTrigAlways(const UTlVar::Status& status) const { return m_trigAlways.GetVar().Get(status); }
    DDrStatus SetTrigAlways(TrigAlways value);
    int32_t GetSyncOnTrigOutSync(const UTlVar::Status& status) const
    {
        return m_syncOnTrigOutSync.GetVar().Get(status);
    }
    DDrStatus SetSyncOnTrigOutSync(SyncOnTrigOutSync value);
    int32_t GetDitherEnable(const UTlVar::Status& status) const
    {
        return m_ditherEnable.GetVar().Get(status);
    }
    DDrStatus SetDitherEnable(DitherEnable value);
    int32_t GetDitherForce(const UTlVar::Status& status) const { return m_ditherForce.GetVar().Get(status); }
    DDrStatus SetDitherForce(DitherForce value);
    int32_t GetDitherRange(const UTlVar::Status& status) const { return m_ditherRange.Get(status); }
    DDrStatus SetDitherRange(int32_t value);
    int32_t GetInterpEnable(const UTlVar::Status& status) const
    {
        return m_interpEnable.GetVar().Get(status);
    }
    DDrStatus SetInterpEnable(InterpEnable value);
    int32_t GetHistoResoHorz(const UTlVar::Status& status) const { return m_histoResoHorz.Get(status); }
    DDrStatus SetHistoResoHorz(int32_t value);
    int32_t GetHistoResoVert(const UTlVar::Status& status) const { return m_histoResoVert.Get(status); }
    DDrStatus SetHistoResoVert(int32_t value);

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
