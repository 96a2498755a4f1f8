#include "DTmSimChannelTDC.h"

#include "DTmSimRandom.h"

#include <cmath>
#include <numbers>

thread_local double DTmSimChannelTDC::s_commonJitter = 0.0;

namespace {

constexpr double TickSeconds = 5e-11;
constexpr double CoarseSeconds = 5e-9;
constexpr int64_t TicksPerCoarse = 100;

} // namespace

DTmSimChannelTDC::DTmSimChannelTDC(int32_t channel)
    : m_channel(channel), m_meanTime(channel == 0 ? 0.0 : 5e-7), m_timeSpread(channel == 0 ? 0.0 : 5e-10)
{
    // The draws in the order the module's constants are made.
    m_slopeBase = 90 + DTmSimRandom::Integer(20);
    m_levelBase = 18 + DTmSimRandom::Integer(20);
    m_amplitude = DTmSimRandom::Gauss(110, 2);
    m_attenuation = DTmSimRandom::Gauss(0.04, 0.005);
    m_offset = DTmSimRandom::Gauss(127, 1);
    m_frequency = DTmSimRandom::Gauss(1.41e8, 1000000);
    m_phase = DTmSimRandom::Gauss(0, 0.3);
}

int64_t DTmSimChannelTDC::Ticks(double seconds)
{
    return static_cast<int64_t>(seconds / TickSeconds + 0.5);
}

bool DTmSimChannelTDC::DrawTime(double& time) const
{
    if (m_channel == 0) {
        s_commonJitter = DTmSimRandom::Uniform() * 5e-9;
    }
    if (!m_enabled) {
        return false;
    }
    time = DTmSimRandom::Gauss(m_meanTime, m_timeSpread) + s_commonJitter;
    return true;
}

uint32_t DTmSimChannelTDC::CreateHit() const
{
    const auto input = static_cast<uint32_t>((m_channel + 1) / 2);
    const int64_t ticks = m_channel == 0 ? 0 : Ticks(DTmSimRandom::Gauss(m_meanTime, m_timeSpread));
    return (static_cast<uint32_t>(ticks) & 0x0FFFFFFF) | ((input & 0x7) << 28);
}

void DTmSimChannelTDC::SamplesFromHit(int64_t ticks, int32_t& first, int32_t& second) const
{
    const int64_t fine = ticks % TicksPerCoarse;
    const int64_t slope = m_slopeBase + (m_rampGain >> 6) - 39;
    const int64_t level = m_levelBase + (m_rampOffset >> 6) - 40;
    first = DTmSimRandom::ClampToByte(level + slope - fine);
    second = DTmSimRandom::ClampToByte(level + 2 * slope - fine);
}

uint32_t DTmSimChannelTDC::CreateSample() const
{
    double time = 0.0;
    if (!DrawTime(time)) {
        return 0;
    }
    const int64_t ticks = Ticks(time);
    int32_t first = 0;
    int32_t second = 0;
    SamplesFromHit(ticks, first, second);
    const auto coarse = static_cast<uint32_t>(ticks / TicksPerCoarse) & 0xFFF;
    return static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 8) | (coarse << 16) |
           (static_cast<uint32_t>(m_channel) << 28);
}

void DTmSimChannelTDC::CreateRamp(uint32_t* words) const
{
    double time = 0.0;
    if (!DrawTime(time)) {
        words[0] = 0;
        words[1] = 0;
        return;
    }
    const int64_t ticks = Ticks(time);
    int32_t first = 0;
    int32_t second = 0;
    SamplesFromHit(ticks, first, second);
    words[0] = static_cast<uint32_t>(ticks / TicksPerCoarse);
    words[1] = static_cast<uint32_t>(first) | (static_cast<uint32_t>(second) << 8) |
               (static_cast<uint32_t>(m_channel << 4) << 24);
}

void DTmSimChannelTDC::CreateSine(uint32_t* words) const
{
    for (int32_t word = 0; word < SineWords; ++word) {
        words[word] = 0;
    }
    double time = 0.0;
    if (!DrawTime(time)) {
        return;
    }
    const auto periods = static_cast<int64_t>(time / CoarseSeconds);
    words[0] = static_cast<uint32_t>(periods);
    double tau = (static_cast<double>(periods) * CoarseSeconds - time) + 1.0 / m_frequency + 5.3e-9;
    for (int32_t sample = 0; sample < 4 * (SineWords - 1); ++sample) {
        double value = m_offset;
        if (tau > 0.0) {
            value += m_amplitude * std::exp(-m_attenuation * m_frequency * tau) *
                     std::sin(2.0 * std::numbers::pi * m_frequency * tau + m_phase);
        }
        value += DTmSimRandom::Gauss(0, 1.1);
        uint32_t byte = 0;
        if (value > 255.0) {
            byte = 255;
        } else if (value >= 0.0) {
            byte = static_cast<uint32_t>(std::floor(value + 0.5));
        }
        words[1 + sample / 4] |= byte << (8 * (sample % 4));
        tau += CoarseSeconds;
    }
}
