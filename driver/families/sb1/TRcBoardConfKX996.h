#pragma once

#include <array>
#include <cstdint>

#include "MvCombineFactor.h"
#include "TRcBoardConfAttributes.h"
#include "TRcBoardConfFineTB.h"
#include "TRcFreqScale.h"

class TRcCalibratorLikeKX996;
class TRcDesc;

// The board configuration of the KX996 boards (sync bus 1, synthesized
// timebase): from the synthesizer setting or the external clock it derives
// the interleave, sparsers and rates the parts program, the TDC's use and
// synchronisation, and per digitizer the delay compensation and trigger
// counts of the memory controller.
class TRcBoardConfKX996 : public TRcBoardConfFineTB
{
public:
    // The calibrator may be null: the TDC then keeps its defaults.
    TRcBoardConfKX996(const TRcDesc& desc, const TRcCalibratorLikeKX996* calibrator, UTlAttrList& attrList);

    // The internal-clock scales of a KX996 descriptor: the table of its board
    // revision, of which the first 25 rows (26 with low-frequency interleave)
    // plus one per combine-factor step are used. Never fails; count is never
    // more than the table holds.
    static const TRcFreqScale* GetFreqScales(const TRcDesc& desc, const MvCombineFactor& combine,
                                             int32_t* count);

    bool GetInvertDataOrder() const override { return m_invertDataOrder; }
    bool GetDoNotSwapInputB() const override { return m_doNotSwapInputB; }
    int32_t GetVco_div4() const override { return m_vcoDivider; }
    int32_t GetFenOutputMode() const override { return m_fenOutputMode; }
    int32_t GetTorSparserBin() const override { return m_sparserBin; }
    int32_t GetTorSparserDec() const override { return m_sparserDec; }
    int32_t GetTorSparserFive() const override { return m_sparserFive; }
    int32_t GetTorInputMode() const override { return m_torInputMode; }
    int32_t GetTorSlaveMode() const override { return m_torSlaveMode; }
    int32_t GetTorTDCSynchro() const override { return m_tdcSynchro; }
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return m_preTrig; }
    uint64_t GetTorPostTrigPerTOR() const override { return m_postTrig; }
    int32_t GetNbrTORsPerADC() const override { return m_torsPerAdc; }
    int32_t GetNbrSignalsPerTOR() const override { return 1; }
    int32_t GetSparserCountMaskTDC() const override { return m_sparserCountMaskTDC; }
    MvDelayCase GetDelayCase() const override { return m_delayCase; }
    int32_t GetADCPipelineSize() const override { return m_adcPipelineSize; }
    double GetTStampPeriod() const override { return m_tStampPeriod; }
    bool GetUseTDC() const override { return m_useTDC; }
    TRcChanConf GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                            const TRcChanDesc& chanDesc) const override;
    double GetDeltaDelayHardwareLong() const override { return 0.0; }
    double GetDeltaDelayHardwareShort() const override { return 0.0; }
    double GetDeltaDelaySoftware() const override { return m_attributes.GetDeltaDelay(); }
    double GetADCSampleRate() const override { return m_attributes.GetMasterAdcSampRate(); }
    double GetTORSampleRate() const override { return m_torSampleRate; }
    int32_t GetInterleaveFactor() const override { return m_interleaveFactor; }
    double GetHoldOffByTimeResolution(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup& acqSetup) const override;
    bool HasExternalMemory(const TRcDescBoardA::AcqMode& mode,
                           const TRcDescBoardA::AcqModeFlag& flag) const override;
    DDrStatus PrepareBoardConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                               const TRcTriggerSetup& triggerSetup, const TRcAcqSetup& acqSetup) override;
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    // Status 1 interleaves every converter of a channel, 2 one, any other
    // leaves the interleave to the setup.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;

    // Per digitizer: the delay compensation with the digitizer's extra delay
    // and pipeline, and the memory controller's segment depth and trigger
    // counts.
    void ComputeDelayAndPrePostTrigger(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                       const TRcAcqSetup& acqSetup, double extraDelay, int32_t pipelineSize);
    // Delay case 1 for two interleaved converters without sparsing, 0
    // otherwise; one controller per interleaved converter, at places 0 and 1.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor, std::array<int32_t, 8>& posInTrace) const;
    using TRcBoardConfFineTB::GetDelayCase;

private:
    // The clock-dependent part of a preparation.
    void PrepareClock(const TRcTbSetup& tbSetup);

    const TRcDesc& m_desc;
    const TRcCalibratorLikeKX996* m_calibrator;
    double m_torSampleRate = -1.0;
    int32_t m_interleaveFactor = -1;
    double m_tdcRangeDelay = -1000.0;
    double m_trigSrcDelay = -1000.0;
    double m_busTrigDelay = -1000.0;
    bool m_isCalibrationConfig = false;
    int32_t m_calInterleaveFactor = -1;
    TRcBoardConfAttributes m_attributes;
    bool m_invertDataOrder = false;
    bool m_doNotSwapInputB = false;
    int32_t m_vcoDivider = 0;
    int32_t m_fenOutputMode = 0;
    int32_t m_sparserBin = 0;
    int32_t m_sparserDec = 0;
    int32_t m_sparserFive = 0;
    int32_t m_torInputMode = 0;
    int32_t m_torSlaveMode = 0;
    int32_t m_tdcSynchro = 0;
    uint64_t m_segmentDepth = 0;
    uint64_t m_preTrig = 0;
    uint64_t m_postTrig = 0;
    int32_t m_torsPerAdc = 0;
    int32_t m_sparserCountMaskTDC = 7;
    MvDelayCase m_delayCase = 0;
    int32_t m_adcPipelineSize = 3;
    double m_tStampPeriod = 0.0;
    bool m_tdcAlwaysUsable = true;
    bool m_useTDC = true;
};
