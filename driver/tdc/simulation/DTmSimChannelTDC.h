#pragma once

#include <cstdint>

// One simulated input of a time-to-digital module: channel 0 is the common
// input, 1 to 12 the stop inputs. It makes the raw records of a hit, a
// calibration sample, a ramp and a sine from its random constants and the
// ramp settings the board wrote, in the records' little-endian word layouts.
class DTmSimChannelTDC
{
public:
    static constexpr int32_t SineWords = 8;

    explicit DTmSimChannelTDC(int32_t channel);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetRampGain(int32_t gain) { m_rampGain = gain; }
    void SetRampOffset(int32_t offset) { m_rampOffset = offset; }
    int32_t GetSlopeBase() const { return m_slopeBase; }
    int32_t GetLevelBase() const { return m_levelBase; }
    double GetFrequency() const { return m_frequency; }
    double GetMeanTime() const { return m_meanTime; }

    uint32_t CreateHit() const;
    uint32_t CreateSample() const;
    // The ramp's two words.
    void CreateRamp(uint32_t* words) const;
    // The sine's eight words.
    void CreateSine(uint32_t* words) const;
    // The two ramp samples of a time in 50 ps ticks.
    void SamplesFromHit(int64_t ticks, int32_t& first, int32_t& second) const;

    // Ticks of 50 ps of a time in seconds.
    static int64_t Ticks(double seconds);
    // The start jitter of the current group of records, in seconds; drawn
    // anew by channel 0's sample, ramp and sine records. A module makes all
    // its groups in one call on one thread, so each thread holds its own:
    // a module making records on another thread meanwhile leaves it alone.
    static double CommonJitter() { return s_commonJitter; }

private:
    // The time of a sample, ramp or sine record, jitter included; false for
    // a disabled channel, which draws nothing but channel 0's jitter.
    bool DrawTime(double& time) const;

    static thread_local double s_commonJitter;

    double m_amplitude = 0.0;
    double m_frequency = 0.0;
    double m_phase = 0.0;
    double m_offset = 0.0;
    double m_attenuation = 0.0;
    int32_t m_slopeBase = 0;
    int32_t m_levelBase = 0;
    int32_t m_rampGain = 2047;
    int32_t m_rampOffset = 2047;
    int32_t m_channel;
    double m_meanTime;
    double m_timeSpread;
    bool m_enabled = true;
};
