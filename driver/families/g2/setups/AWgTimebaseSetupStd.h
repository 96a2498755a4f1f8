#pragma once

#include <array>

#include "AWgTimebaseSetupA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"

class AWgDesc;

// The timebase setup of the NF866 and NF863, checked against the limits of
// the module's descriptor. Counts of the descriptor that would divide by
// zero ("muxFact", "nDACsCh", "maxSegs" below 1) count as 1.
class AWgTimebaseSetupStd : public AWgTimebaseSetupA
{
public:
    static constexpr int32_t NbrCombinations = 3;
    static constexpr int32_t NbrClockStates = 4;
    static constexpr int32_t NbrGenModes = 5;
    static constexpr int32_t NbrSeqStates = 2;
    static constexpr int32_t DefaultGenRate = 91;
    static constexpr double MinIntCkDelay = 160.0;
    static constexpr double MaxTrigPos = 1e9;
    static constexpr int32_t DefaultFifoSize = 0x100000;

    // The interval of each rate code in seconds.
    static const std::array<double, NbrGenRates> GenRateIntervals;

    explicit AWgTimebaseSetupStd(const AWgDesc& desc);
    ~AWgTimebaseSetupStd() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;

    double ConvertGRateToTime(int32_t code) const override;
    int32_t ConvertTimetoGRate(double interval) const override;
    int32_t GetClockState() const override;
    int32_t GetCombine() const override;
    double GetDelay() const override;
    int32_t GetExtCkDelay() const override;
    double GetExtCkThreshold() const override;
    double GetExtGenFrequency() const override;
    double GetExtCkRefFreq() const override;
    int32_t GetGenMode() const override;
    int32_t GetGenModeModif() const override;
    int32_t GetGenModeFlags() const override;
    int32_t GetGenRate() const override;
    int32_t GetMaxNbrSamplesPerChannel() const override { return m_memory; }
    int32_t GetMuxFactorPerDAC() const override { return m_muxFactor; }
    int32_t GetNbrDACsPerChannel() const override { return m_nbrDACs; }
    int32_t GetNomSamples() const override;
    int32_t GetNomSegments() const override;
    int32_t GetSeqState() const override;
    double GetTrigPos() const override;
    int32_t ListGRatesForCalibration(bool from2p5ns, int32_t* codes, int32_t capacity) const override;
    int32_t MaxNomSamples() const override;
    void RealNbrSamples(int64_t samples, int64_t& groups, int64_t& realSamples) const override;
    DDrStatus SetClockState(ClockState state) override;
    DDrStatus SetCombine(Combination combination) override;
    DDrStatus SetIntCkDelay(double delay) override;
    DDrStatus SetExtCkDelay(int32_t delay) override;
    DDrStatus SetExtCkThreshold(double threshold) override;
    DDrStatus SetExtCkGenFrequency(double frequency) override;
    DDrStatus SetExtCkRefFrequency(double frequency) override;
    DDrStatus SetGenMode(int32_t mode) override;
    DDrStatus SetGenModeModif(int32_t modifier) override;
    DDrStatus SetGenModeFlags(int32_t flags) override;
    DDrStatus SetGenRate(GenRate code) override;
    DDrStatus SetNomSamples(int32_t samples) override;
    DDrStatus SetNomSegments(int32_t segments) override;
    DDrStatus SetSeqState(SeqState state) override;
    DDrStatus SetTrigPos(double position) override;

    // "muxFact" × "nDACsCh" × the factor of the applied combination.
    int32_t GetGenGroup() const;
    int32_t RealNbrSegments() const { return GetNomSegments(); }
    // 1, 2 or 4 for the applied combination.
    int32_t GetCombineFactor() const;
    bool IsGenRateAvailable(int32_t combination, int32_t code) const;
    int32_t GetTbType() const { return m_tbType; }
    int32_t GetMaxSegs() const { return m_maxSegs; }
    int32_t GetMaxTrDel() const { return m_maxTrDel; }
    int32_t GetFifoSize() const { return m_fifoSize; }
    bool GetZkBus() const { return m_zkBus; }
    double GetExtClkRange() const { return m_extClkRange; }

private:
    template <typename Visit> void ForEachSetting(Visit visit);
    void FillGenRateAvailability(const AWgDesc& desc);
    void AdaptTrigPos();
    void LimitRepeats();

    int32_t m_tbType;
    int32_t m_muxFactor;
    int32_t m_nbrDACs;
    int32_t m_memory;
    int32_t m_maxSegs;
    int32_t m_maxTrDel;
    int32_t m_fifoSize;
    bool m_zkBus;
    bool m_sequencer;
    double m_extClkRange;

    UTlAttrCoherentEnum m_genRate;
    UTlAttrCoherentDouble m_intCkDelay;
    UTlAttrCoherentDouble m_trigPos;
    UTlAttrCoherentLong m_nomSamples;
    UTlAttrCoherentLong m_nomSegments;
    UTlAttrCoherentEnum m_clockState;
    UTlAttrCoherentEnum m_combine;
    UTlAttrCoherentEnum m_seqState;
    UTlAttrCoherentLong m_extCkDelay;
    UTlAttrCoherentDouble m_extCkThreshold;
    UTlAttrCoherentDouble m_extCkRefFreq;
    UTlAttrCoherentDouble m_extGenFreq;
    UTlAttrCoherentEnum m_genMode;
    UTlAttrCoherentLong m_genModeModif;
    UTlAttrCoherentLong m_genModeFlags;

    std::array<std::array<bool, NbrGenRates>, NbrCombinations> m_availGenRateByCombine{};
    std::array<bool, NbrClockStates> m_availClockState{};
    std::array<bool, NbrCombinations> m_availCombine{};
    std::array<bool, NbrGenModes> m_availGenMode{};
    std::array<bool, NbrSeqStates> m_availSeqState{};
};
