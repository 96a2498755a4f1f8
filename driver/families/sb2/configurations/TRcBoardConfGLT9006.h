#pragma once

#include <cstdint>

#include "TRcBoardConfFineTB.h"
#include "TRcExtCkScale.h"
#include "UTlAttrDouble.h"

class TRcDescGLT9006;
class UTlIniFile;

// The board configuration of the GLT9006 modules: the interleave factor and
// the delay case come from the descriptor's external-clock list of the
// combine factor, the converter rate (published as "adcSampRate") is the
// sampling frequency over the interleave, and each channel path takes a
// fixed set of converters and memory streams.
class TRcBoardConfGLT9006 : public TRcBoardConfFineTB
{
public:
    static constexpr MvDelayCase NoDelayCase = -100;

    // The ini file is not read.
    TRcBoardConfGLT9006(const TRcDescGLT9006& desc, const UTlIniFile& ini, UTlAttrList& attrList);
    ~TRcBoardConfGLT9006() override;

    // The configuration the sync-bus-4 base's detection loads its boards
    // with (owned by the caller); null for a descriptor of another class.
    static TRcBoardConfA* MakeDetectionBoardConf(const TRcDescBoardA& desc, const UTlIniFile& ini,
                                                 UTlAttrList& list);

    bool GetInvertDataOrder() const override { return false; }
    bool GetDoNotSwapInputB() const override { return false; }
    int32_t GetVco_div4() const override { return 0; }
    int32_t GetFenOutputMode() const override { return 0; }
    int32_t GetTorSparserBin() const override { return 0; }
    int32_t GetTorSparserDec() const override { return 0; }
    int32_t GetTorSparserFive() const override { return 0; }
    int32_t GetTorInputMode() const override { return 4; }
    int32_t GetTorSlaveMode() const override { return 1; }
    int32_t GetTorTDCSynchro() const override { return -1; }
    uint64_t GetTorSegmentDepthPerTOR() const override { return 0; }
    uint64_t GetTorPreTrigPerTOR() const override { return 0; }
    uint64_t GetTorPostTrigPerTOR() const override { return 0; }
    int32_t GetNbrTORsPerADC() const override { return 1; }
    int32_t GetNbrSignalsPerTOR() const override { return -1; }
    int32_t GetSparserCountMaskTDC() const override { return 15; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return 0; }
    double GetTStampPeriod() const override { return 0.0; }
    bool GetUseTDC() const override { return false; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetDeltaDelayHardwareLong() const override { return 0.0; }
    double GetDeltaDelayHardwareShort() const override { return 0.0; }
    double GetDeltaDelaySoftware() const override { return 0.0; }
    double GetADCSampleRate() const override { return m_masterADCsampRate.Get(); }
    double GetTORSampleRate() const override { return GetADCSampleRate(); }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
    double GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup&,
                                      const TRcAcqSetup&) const override
    {
        return 0.0;
    }
    bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                           const TRcDescBoardA::AcqModeFlag& flag) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;
    // Groups of one sample a digitizer channel; a descriptor without
    // digitizer channels counts as one.
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;

    // The entry of the combine factor's external-clock list; an index past
    // the list takes its last entry.
    TRcExtCkScale GetExtCkScale(const MvCombineFactor& factor, int32_t index) const;
    bool GetIsCalibrationConfig() const { return m_isCalibrationConfig; }

private:
    const TRcDescGLT9006& m_desc;
    bool m_isCalibrationConfig = false;
    int32_t m_interleaveFactor = 0;
    MvDelayCase m_delayCase = NoDelayCase;
    UTlAttrDouble m_masterADCsampRate;
};
