#pragma once

#include <cstdint>

#include "UTlSetupBase.h"

// The timebase settings of a second-generation generator: generation rate,
// mode and modifiers, memory layout, clock source, channel combination,
// sequence state, external clock, internal clock delay and trigger
// position. Setters write requested values; Update makes them coherent.
class AWgTimebaseSetupA : public UTlSetupBase
{
public:
    // Rate codes: code i stands for m(i mod 7) × 10^(6 - i/7) seconds.
    enum GenRate : int32_t
    {
        GenRateFirst = 0,
        GenRateLast = 124
    };
    enum SeqState : int32_t
    {
        SeqOff = 0,
        SeqOn = 1
    };
    // Combination 0, 1 and 2 multiply the generation group and the usable
    // memory by 1, 2 and 4.
    enum Combination : int32_t
    {
        CombineNone = 0,
        CombineTwo = 1,
        CombineFour = 2
    };
    enum ClockState : int32_t
    {
        ClockInternal = 0,
        ClockExternal1 = 1,
        ClockExternal2 = 2,
        ClockExternal3 = 3
    };

    static constexpr int32_t NbrGenRates = 125;

    ~AWgTimebaseSetupA() override;

    virtual double ConvertGRateToTime(int32_t code) const = 0;
    virtual int32_t ConvertTimetoGRate(double interval) const = 0;
    virtual int32_t GetClockState() const = 0;
    virtual int32_t GetCombine() const = 0;
    virtual double GetDelay() const = 0;
    virtual int32_t GetExtCkDelay() const = 0;
    virtual double GetExtCkThreshold() const = 0;
    virtual double GetExtGenFrequency() const = 0;
    virtual double GetExtCkRefFreq() const = 0;
    virtual int32_t GetGenMode() const = 0;
    virtual int32_t GetGenModeModif() const = 0;
    virtual int32_t GetGenModeFlags() const = 0;
    virtual int32_t GetGenRate() const = 0;
    virtual int32_t GetMaxNbrSamplesPerChannel() const = 0;
    virtual int32_t GetMuxFactorPerDAC() const = 0;
    virtual int32_t GetNbrDACsPerChannel() const = 0;
    virtual int32_t GetNomSamples() const = 0;
    virtual int32_t GetNomSegments() const = 0;
    virtual int32_t GetSeqState() const = 0;
    virtual double GetTrigPos() const = 0;
    // Writes the available codes from 102 (from 2.5 ns) or 104 up, at most
    // `capacity` of them, lowest first; returns how many it wrote.
    virtual int32_t ListGRatesForCalibration(bool from2p5ns, int32_t* codes, int32_t capacity) const = 0;
    virtual int32_t MaxNomSamples() const = 0;
    // Rounds a number of samples up to whole generation groups.
    virtual void RealNbrSamples(int64_t samples, int64_t& groups, int64_t& realSamples) const = 0;
    virtual DDrStatus SetClockState(ClockState state) = 0;
    virtual DDrStatus SetCombine(Combination combination) = 0;
    virtual DDrStatus SetIntCkDelay(double delay) = 0;
    virtual DDrStatus SetExtCkDelay(int32_t delay) = 0;
    virtual DDrStatus SetExtCkThreshold(double threshold) = 0;
    virtual DDrStatus SetExtCkGenFrequency(double frequency) = 0;
    virtual DDrStatus SetExtCkRefFrequency(double frequency) = 0;
    virtual DDrStatus SetGenMode(int32_t mode) = 0;
    virtual DDrStatus SetGenModeModif(int32_t modifier) = 0;
    virtual DDrStatus SetGenModeFlags(int32_t flags) = 0;
    virtual DDrStatus SetGenRate(GenRate code) = 0;
    virtual DDrStatus SetNomSamples(int32_t samples) = 0;
    virtual DDrStatus SetNomSegments(int32_t segments) = 0;
    virtual DDrStatus SetSeqState(SeqState state) = 0;
    virtual DDrStatus SetTrigPos(double position) = 0;
};
