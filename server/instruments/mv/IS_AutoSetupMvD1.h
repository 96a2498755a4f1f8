#pragma once

#include "MvReadTypes.h"
#include "Z_Property.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class IS_InstrumentMvD1;
class IS_Waveform;

// Finds for the channels of a digitizer a full scale and an offset that fit
// the signal at their inputs and sets an edge trigger on a channel that
// carries a signal: from the last auto-mode waveform when it spans more than
// a quarter of the ADC range unclipped, else by measuring (up to six passes
// of a short fast and a long slow acquisition). Used only by the live
// machine's worker while it holds the instrument's mutex, so every
// configuration here runs without taking that mutex again.
class IS_AutoSetupMvD1
{
public:
    static constexpr int32_t Passes = 6;
    static constexpr int32_t FastSamples = 2000;
    static constexpr int32_t SlowSamples = 50000;
    // The occupancy (percent of the ADC range) above which a waveform is
    // used instead of measuring.
    static constexpr int32_t UsableOccupancy = 25;
    static constexpr double TriggerChannelSpan = 0.2;
    static constexpr double TriggerDelayFraction = 0.1;

    // Per-channel measurement; the extremes are 64-bit as the sentinels
    // around 32-bit samples overflow 32 bits.
    struct UChannelValues
    {
        int64_t min = 0;
        int64_t max = 0;
        double span = 0.0;
        double centre = 0.0;
        uint8_t adjusted = 0;
        uint8_t done = 0;
        uint8_t used = 0;
    };

    explicit IS_AutoSetupMvD1(IS_InstrumentMvD1& instrument);
    ~IS_AutoSetupMvD1();
    IS_AutoSetupMvD1(const IS_AutoSetupMvD1&) = delete;
    IS_AutoSetupMvD1& operator=(const IS_AutoSetupMvD1&) = delete;

    // Mode 0 only; any other mode changes nothing and succeeds.
    int32_t AutoSetupChannel(int32_t channel, int32_t mode, const IS_Waveform* waveform);
    // waveforms indexed by channel - 1; none when the machine was not in
    // auto mode.
    int32_t AutoSetupAll(int32_t mode, const std::vector<const IS_Waveform*>* waveforms);

    // 6 significant digits, at most 6 decimals.
    static double RoundOffset(double value);

    int32_t SampleCode() const { return m_sampleCode; }
    int64_t MaxCode() const { return m_maxCode; }
    int64_t MinCode() const { return m_minCode; }
    int64_t Range() const { return m_range; }
    const UChannelValues* Channel(int32_t channel) const;

private:
    int32_t SetupChannel(int32_t channel);
    int32_t SetupAllChannels();
    // The measuring auto-setups once the settings they found are saved.
    int32_t MeasureChannel(int32_t channel);
    int32_t MeasureAllChannels();
    int32_t Acquire(int32_t timeoutMs, bool force);
    int32_t ReadChannel(int32_t channel, UChannelValues& record, bool reset);
    // One pass's two acquisitions and reads of the channels given; restores
    // the saved settings on failure.
    int32_t MeasurePass(const std::vector<int32_t>& channels);
    void TakeWaveformExtremes(UChannelValues& record, const IS_Waveform& waveform) const;
    void Derive(UChannelValues& record) const;
    void CorrectChannel(int32_t channel, const UChannelValues& record);
    // Fits offset and full scale after a pass; true when the full scale was
    // fitted to a signal (not flat, not clipped on one side).
    bool FitChannel(int32_t channel, UChannelValues& record);
    void SetTrigger(int32_t channel);
    void SetTriggerDelay(double fraction);
    void Write(int32_t channel, const char* name, double value);
    double Read(int32_t channel, const char* name);
    void WriteFullScaleFor(int32_t channel, double want);
    void ResetChannel(int32_t channel, UChannelValues& record);
    // The user's timebase back, keeping the channels' new scales.
    void RestoreTimebase();
    int32_t Restore(int32_t status);

    IS_InstrumentMvD1& m_instrument;
    int32_t m_sampleCode = 1;
    int32_t m_bytesPerSample = 2;
    int64_t m_maxCode = 0;
    int64_t m_minCode = 0;
    int64_t m_range = 1;
    int32_t m_bufferSize = 0;
    std::vector<uint8_t> m_buffer;
    MvReadParameters m_readParameters{};
    MvDataDescriptor m_dataDescriptor{};
    MvSegmentDescriptor m_segmentDescriptor{};
    std::unique_ptr<Z_Property> m_fastTimebase;
    std::unique_ptr<Z_Property> m_slowTimebase;
    uint32_t m_handle = 0;
    std::map<int32_t, UChannelValues> m_channels;
    Z_Property m_initialState{Z_String("InitialState")};
};
