#pragma once

#include "MvCombineFactor.h"
#include "TRcBoardConfFineTB.h"
#include "TRcExtCkScale.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrDouble.h"

#include <cstdint>

class TRcDescBrisa;
class UTlIniFile;

// The per-load configuration of a Brisa board: which ADC cores feed a
// channel and how they interleave, the ADC sample rate, the TOR166's
// sparsing, counts and time-stamp period, and the split of the trigger
// delay into a coarse and a fine hardware delay and a software remainder.
class TRcBoardConfBrisa : public TRcBoardConfFineTB
{
public:
    TRcBoardConfBrisa(const TRcDescBrisa& desc, const UTlIniFile& ini, UTlAttrList& attrList);
    ~TRcBoardConfBrisa() override;

    bool GetInvertDataOrder() const override { return false; }
    bool GetDoNotSwapInputB() const override { return false; }
    int32_t GetVco_div4() const override { return m_vcoDivider; }
    int32_t GetFenOutputMode() const override { return 0; }
    int32_t GetTorSparserBin() const override { return m_torSparser; }
    int32_t GetTorSparserDec() const override { return 0; }
    int32_t GetTorSparserFive() const override { return 0; }
    int32_t GetTorInputMode() const override { return 4; }
    int32_t GetTorSlaveMode() const override { return 1; }
    int32_t GetTorTDCSynchro() const override;
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return static_cast<uint64_t>(m_preTrig); }
    uint64_t GetTorPostTrigPerTOR() const override { return static_cast<uint64_t>(m_postTrig); }
    int32_t GetNbrTORsPerADC() const override { return 1; }
    int32_t GetNbrSignalsPerTOR() const override { return m_signalsPerTor; }
    int32_t GetSparserCountMaskTDC() const override { return 15; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return -1; }
    double GetTStampPeriod() const override { return m_tStampPeriod; }
    bool GetUseTDC() const override { return m_useTdc; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetDeltaDelayHardwareLong() const override;
    double GetDeltaDelayHardwareShort() const override;
    double GetDeltaDelaySoftware() const override;
    double GetADCSampleRate() const override { return m_masterADCsampRate.Get(); }
    double GetTORSampleRate() const override { return GetADCSampleRate(); }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    // The descriptor's memory option, whatever the mode.
    bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                           const TRcDescBoardA::AcqModeFlag& flag) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    void SetMeasuredDeltaDelay(double delay) override;
    // The interleave status plays no part.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;

    // Splits a delay into the hardware long and short parts and the
    // software rest. At an ADC rate of 0, or for a delay that is not a
    // finite number, all three parts are 0.
    void SetDeltaDelay(double delay);
    // The external-clock entry at an index of the descriptor's list for the
    // combine factor; an index outside the list gives an unusable entry.
    TRcExtCkScale GetExtCkScale(const MvCombineFactor& factor, int32_t index) const;
    bool GetIsCalibrationConfig() const { return m_isCalibrationConfig; }

private:
    const TRcDescBrisa& m_desc;
    bool m_isCalibrationConfig = false;
    int32_t m_interleaveFactor = -1;
    UTlAttrDouble m_masterADCsampRate;
    UTlAttrCoherentDouble m_deltaDelayMeasured;
    UTlAttrCoherentDouble m_deltaDelayHardLong;
    UTlAttrCoherentDouble m_deltaDelayHardShort;
    UTlAttrCoherentDouble m_deltaDelaySoft;
    uint64_t m_segmentDepth = 0;
    int64_t m_preTrig = 0;
    int64_t m_postTrig = 0;
    int32_t m_signalsPerTor = -1;
    int32_t m_tdcSynchro = 0;
    MvDelayCase m_delayCase = -100;
    int32_t m_torSparser = 0;
    double m_tStampPeriod = 0.0;
    bool m_useTdc = true;
    int32_t m_vcoDivider = -1;
};
