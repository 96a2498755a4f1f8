#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "TRcBoardConfDiscreteTB.h"
#include "TRcChanDesc.h"

// A discrete-timebase board configuration whose answers the test sets; a
// preparation only counts and marks it valid.
class TestRcBoardConf : public TRcBoardConfDiscreteTB
{
public:
    struct Values
    {
        bool invertDataOrder = false;
        bool doNotSwapInputB = false;
        int32_t vcoDiv4 = 0;
        int32_t vcoFrequency = 1;
        int32_t fenOutputMode = 0;
        int32_t torSparserBin = 0;
        int32_t torSparserDec = 0;
        int32_t torSparserFive = 0;
        int32_t torInputMode = 0;
        int32_t torSlaveMode = 0;
        int32_t torTDCSynchro = 0;
        uint64_t torSegmentDepth = 0;
        uint64_t torPreTrig = 0;
        uint64_t torPostTrig = 0;
        int32_t nbrTORsPerADC = 1;
        int32_t nbrSignalsPerTOR = 1;
        int32_t sparserCountMaskTDC = 7;
        MvDelayCase delayCase = 0;
        int32_t adcPipelineSize = 3;
        double tStampPeriod = 0.0;
        bool useTDC = false;
        TRcChanConf chanConf;
        double deltaDelayHardwareLong = 0.0;
        double deltaDelayHardwareShort = 0.0;
        double deltaDelaySoftware = 0.0;
        double adcSampleRate = 0.0;
        double torSampleRate = 0.0;
        int32_t interleaveFactor = 1;
        double holdOffByTimeResolution = 1e-7;
        bool hasExternalMemory = false;
        // The five results of RealNbrSamples, in its order.
        uint64_t realSamples[5] = {};
    };

    // What RealNbrSamples was asked, in its order.
    struct RealNbrSamplesCall
    {
        uint64_t nominalSamples;
        double sampInterval;
        int32_t acqGroup;
        int32_t banks;
        int32_t segments;
        double maxInterChannelDelay;
        TRcTbSetup::MemoryUsage memoryUsage;
    };
    using RealNbrSamplesRule = std::function<std::array<uint64_t, 5>(const RealNbrSamplesCall& call)>;
    // Segments of exactly their nominal samples, nothing reserved.
    static RealNbrSamplesRule ExactSegments()
    {
        return [](const RealNbrSamplesCall& call) {
            return std::array<uint64_t, 5>{call.nominalSamples, call.nominalSamples, 0, 0,
                                           call.nominalSamples};
        };
    }

    explicit TestRcBoardConf(UTlAttrList& attrList) : TRcBoardConfDiscreteTB(attrList) {}

    bool GetInvertDataOrder() const override { return values.invertDataOrder; }
    bool GetDoNotSwapInputB() const override { return values.doNotSwapInputB; }
    int32_t GetVco_div4() const override { return values.vcoDiv4; }
    int32_t GetVcoFrequency() const override { return values.vcoFrequency; }
    int32_t GetFenOutputMode() const override { return values.fenOutputMode; }
    int32_t GetTorSparserBin() const override { return values.torSparserBin; }
    int32_t GetTorSparserDec() const override { return values.torSparserDec; }
    int32_t GetTorSparserFive() const override { return values.torSparserFive; }
    int32_t GetTorInputMode() const override { return values.torInputMode; }
    int32_t GetTorSlaveMode() const override { return values.torSlaveMode; }
    int32_t GetTorTDCSynchro() const override { return values.torTDCSynchro; }
    uint64_t GetTorSegmentDepthPerTOR() const override { return values.torSegmentDepth; }
    uint64_t GetTorPreTrigPerTOR() const override { return values.torPreTrig; }
    uint64_t GetTorPostTrigPerTOR() const override { return values.torPostTrig; }
    int32_t GetNbrTORsPerADC() const override { return values.nbrTORsPerADC; }
    int32_t GetNbrSignalsPerTOR() const override { return values.nbrSignalsPerTOR; }
    int32_t GetSparserCountMaskTDC() const override { return values.sparserCountMaskTDC; }
    MvDelayCase GetDelayCase() const override { return values.delayCase; }
    int32_t GetADCPipelineSize() const override { return values.adcPipelineSize; }
    double GetTStampPeriod() const override { return values.tStampPeriod; }
    bool GetUseTDC() const override { return values.useTDC; }
    TRcChanConf GetChanConf(const TRcLUVSetup&, const TRcTbSetup&, const TRcChanDesc& channel) const override
    {
        TRcChanConf conf = values.chanConf;
        if (numbersOfChannel) {
            conf.intChan = channel.GetIntChanNbr();
            conf.userChan = channel.GetUserChanNbr();
        }
        return conf;
    }
    double GetDeltaDelayHardwareLong() const override { return values.deltaDelayHardwareLong; }
    double GetDeltaDelayHardwareShort() const override { return values.deltaDelayHardwareShort; }
    double GetDeltaDelaySoftware() const override { return values.deltaDelaySoftware; }
    double GetADCSampleRate() const override { return values.adcSampleRate; }
    double GetTORSampleRate() const override { return values.torSampleRate; }
    int32_t GetInterleaveFactor() const override { return values.interleaveFactor; }
    double GetHoldOffByTimeResolution(const TRcLUVSetup&, const TRcTbSetup& tbSetup,
                                      const TRcAcqSetup&) const override
    {
        return holdOffResolutionRule ? holdOffResolutionRule(tbSetup) : values.holdOffByTimeResolution;
    }
    bool HasExternalMemory(const TRcDescBoardA::AcqMode&, const TRcDescBoardA::AcqModeFlag&) const override
    {
        return values.hasExternalMemory;
    }
    DDrStatus PrepareBoardConf(const TRcLUVSetup&, const TRcTbSetup&, const TRcTriggerSetup&,
                               const TRcAcqSetup&) override;
    DDrStatus RealNbrSamples(uint64_t nominalSamples, double sampInterval, int32_t acqGroup, int32_t banks,
                             int32_t segments, double maxInterChannelDelay,
                             const TRcTbSetup::MemoryUsage& memoryUsage, uint64_t* nbrGroups,
                             uint64_t* realNbrSamples, uint64_t* nbrStopGroups, uint64_t* nbrReservedGroups,
                             uint64_t* maxNomSamples) const override;
    void SetIsCalibrationConfig(bool isCalibration, InterleaveStatus status) override;

    Values values;
    // When set, each channel's configuration carries that channel's internal
    // and user numbers, as a board configuration fills them.
    bool numbersOfChannel = false;
    // When set, computes the five results of RealNbrSamples in place of
    // values.realSamples.
    RealNbrSamplesRule realNbrSamplesRule;
    // When set, a preparation takes the delay case it gives for the time base
    // prepared, as a board's rows give one per sampling rate.
    std::function<MvDelayCase(const TRcTbSetup& tbSetup)> delayCaseRule;
    // When set, the hold-off resolution follows the time base, as a board
    // whose hold-off counter runs on a clock derived from the sampling
    // clock has it.
    std::function<double(const TRcTbSetup& tbSetup)> holdOffResolutionRule;
    mutable RealNbrSamplesCall lastRealNbrSamples{};
    mutable int32_t realNbrSamplesCount = 0;
    int32_t prepareCount = 0;
    bool isCalibrationConfig = false;
    InterleaveStatus interleaveStatus = InterleaveAsSetup;
};
