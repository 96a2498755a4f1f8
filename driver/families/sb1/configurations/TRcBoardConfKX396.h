#pragma once

#include <array>
#include <cstdint>

#include "TRcBoardConfAttributes.h"
#include "TRcBoardConfDiscreteTB.h"
#include "TRcBoardConfRules.h"
#include "TRcDiscreteRateRow.h"
#include "TRcDiscreteRateState.h"

class TRcCalResyncMap;
class TRcCalibratorTDC;
class TRcDesc;

// The board configuration of the KX396 boards (discrete timebase type 4):
// as the KX826 one, with its own tables per channel combination and
// converters per channel, converters always on the oscillator's fixed
// frequencies, and a delay compensation that counts the converters' and
// memory controllers' pipeline stages.
class TRcBoardConfKX396 : public TRcBoardConfDiscreteTB
{
public:
    TRcBoardConfKX396(const TRcDesc& desc, const TRcCalResyncMap& resyncMap, const TRcCalibratorTDC& calTdc,
                      UTlAttrList& attrList);

    bool GetInvertDataOrder() const override { return m_invertDataOrder; }
    bool GetDoNotSwapInputB() const override { return m_doNotSwapInputB; }
    int32_t GetVco_div4() const override { return m_state.vcoDivider; }
    int32_t GetFenOutputMode() const override { return m_state.fenOutputMode; }
    int32_t GetTorSparserBin() const override { return m_state.sparserBin; }
    int32_t GetTorSparserDec() const override { return m_state.sparserDec; }
    int32_t GetTorSparserFive() const override { return m_state.sparserFive; }
    int32_t GetTorInputMode() const override { return m_state.torInputMode; }
    int32_t GetTorSlaveMode() const override { return m_state.torSlaveMode; }
    // Under the calibration control CalibrateTDC, the synchro code of the
    // calibration controls.
    int32_t GetTorTDCSynchro() const override;
    uint64_t GetTorSegmentDepthPerTOR() const override { return m_state.segmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return m_state.preTrig; }
    uint64_t GetTorPostTrigPerTOR() const override { return m_state.postTrig; }
    int32_t GetNbrTORsPerADC() const override { return m_state.torsPerAdc; }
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
    // The interleave status is not used: the tables decide.
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;
    int32_t GetVcoFrequency() const override { return m_state.vcoFrequency; }

    // The delay case, controllers and places in the trace of the row the
    // setups select.
    void GetDelayCase(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup, MvDelayCase* delayCase,
                      int32_t* nbrTor, std::array<int32_t, TRcBoardConfRules::MaxPositions>& posInTrace) const;
    using TRcBoardConfDiscreteTB::GetDelayCase;

    // The settings row of a table place for the controllers per signal and converters per channel.
    static TRcDiscreteRateRow Row(const TRcDesc& desc, const TRcBoardConfRules::RowIndex& index, int32_t torsPerSignal, int32_t converters);

private:
    TRcDiscreteRateRow SelectRow(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup) const;
    // The converters' and controllers' pipeline delay, seconds.
    double PipelineDelay(const TRcLUVSetup& luvSetup) const;

    const TRcDesc& m_desc;
    bool m_isCalibrationConfig = false;
    int32_t m_interleaveFactor = -1;
    double m_torSampleRate = -1.0;
    TRcBoardConfAttributes m_attributes;
    bool m_invertDataOrder = false;
    bool m_doNotSwapInputB = true;
    TRcDiscreteRateState m_state;
    int32_t m_sparserCountMaskTDC = 7;
    const TRcCalResyncMap& m_resyncMap;
    const TRcCalibratorTDC& m_calTdc;
    MvDelayCase m_delayCase = -100;
    int32_t m_adcPipelineSize = 3;
    double m_tStampPeriod = 0.0;
    bool m_tdcAlwaysUsable;
    bool m_useTDC = true;
};
