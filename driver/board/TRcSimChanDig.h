#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <memory>
#include <string>

class UTlIniFile;

// One digitizer input of a simulated board: the samples a converter would
// deliver. By default a sine, square or triangle wave (chosen with its
// amplitude and frequency by the seed) with converter noise, scaled by the
// vertical setting and quantised to the converter's width, the codes in the
// top bits of 16-bit samples; when the ini file enables it, the recorded
// trace of the simulated-trace file instead, repeated to the length asked.
// Two buffers of the wave are handed out in turn, so that successive reads
// differ by their noise as acquisitions do; a change of setting makes the
// next read generate them again, and so does a read longer than the wave
// they hold.
//
// The trace-file settings are class-wide: the ini file last read by a
// channel's construction wins. Each channel draws its noise from a generator
// of its own, seeded by its seed, so that channels synthesising at once never
// share a lock; a test can put one class-wide source in place of them all.
class TRcSimChanDig
{
public:
    using RandomSource = int (*)();

    static constexpr uint32_t MaxFileBytes = 100000;
    // The random value that adds no noise.
    static constexpr int32_t NoNoise = 0x3FFFFFFF;

    // The width is taken within 1 to 16 bits.
    TRcSimChanDig(int32_t bits, int32_t seed, const UTlIniFile& ini);
    TRcSimChanDig(const TRcSimChanDig&) = delete;
    TRcSimChanDig& operator=(const TRcSimChanDig&) = delete;
    ~TRcSimChanDig();

    // Volts.
    void SetVertical(double fullScale, double offset);
    // The count only grows the buffers; seconds.
    void SetHorizontal(int32_t nbrSamples, double samplingInterval, double delay);
    // Fills the destination with nbrWords words of samples: four 8-bit
    // samples per word (the top bytes), two 16-bit samples, or (any other
    // value) one sample per word in the upper half. A read remembered as an
    // array (not null) that the last remembered read was remembered as, with
    // nothing changed since, serves that read's buffer again: the
    // destination may be a copy standing for that array.
    DDrStatus GetWave(uint32_t nbrWords, int32_t samplesPerWord, void* destination, const void* rememberedAs);
    // Remembered, a read is remembered as its destination.
    DDrStatus GetWave(uint32_t nbrWords, int32_t samplesPerWord, void* destination, bool remember)
    {
        return GetWave(nbrWords, samplesPerWord, destination, remember ? destination : nullptr);
    }
    DDrStatus MakeWave(uint32_t count);
    void GenWave(uint32_t count, double samplingInterval, double delay, int16_t* a, int16_t* b);
    // Both buffers get the file's samples, without noise.
    DDrStatus GenWaveFromFile(uint32_t count, int16_t* a, int16_t* b) const;
    // The top bytes of the source's first count samples, converted where
    // not yet; null when no room can be had.
    const uint8_t* TopBytes(const int16_t* source, uint32_t count);
    double Noise() const;

    // Null puts the channels' own generators back in force. Returns the
    // source it replaces (null for the channels' own).
    static RandomSource SetRandomSource(RandomSource source);
    // A value of the source in force, of the C library's rand() without
    // one: the seeds of the channels of a simulated board.
    static int Random();
    // 1: the simulated-trace file feeds the channels.
    static int32_t GetFileMode();
    static std::string GetTraceFileName();

    double GetFullScale() const { return m_fullScale; }
    double GetOffset() const { return m_offset; }
    double GetAmplitude() const { return m_amplitude; }
    double GetFrequency() const { return m_frequency; }
    double GetSamplingInterval() const { return m_samplingInterval; }
    double GetDelay() const { return m_delay; }
    // 0 sine, 1 square, 2 triangle.
    int32_t GetWaveType() const { return m_waveType; }
    int32_t GetBits() const { return m_bits; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsChanged() const { return m_changed; }

private:
    template <typename Wave, typename Draw>
    void Synthesise(uint32_t count, double samplingInterval, double delay, int16_t* a, int16_t* b,
                    const Wave& wave, Draw draw) const;
    template <typename Draw>
    void SynthesiseWith(uint32_t count, double samplingInterval, double delay, int16_t* a, int16_t* b,
                        Draw draw) const;

    bool m_changed = true;
    double m_fullScale = 1.0;
    double m_offset = 0.0;
    double m_amplitude;
    double m_frequency;
    double m_noise;
    double m_samplingInterval = -1.0;
    double m_delay = 0.0;
    int32_t m_waveType;
    uint32_t m_capacity = 0;
    // The samples of the buffers made for the settings in force.
    uint32_t m_generated = 0;
    int32_t m_bits;
    // The converter's codes from -half to half - 1 over the full scale, each
    // shifted to the top bits of a 16-bit sample by the code step.
    double m_half;
    double m_range;
    int32_t m_codeStep;
    uint64_t m_randomState;
    std::unique_ptr<int16_t[]> m_bufferA;
    std::unique_ptr<int16_t[]> m_bufferB;
    // A block of bytes at a page boundary plus one cache line. A caller's
    // large array lies at a page boundary or a few bytes past it, and a copy
    // between blocks a few bytes apart modulo a page runs at a fraction of
    // its speed on some processors.
    struct PlacedRelease
    {
        void operator()(uint8_t* data) const;
    };
    using PlacedBytes = std::unique_ptr<uint8_t[], PlacedRelease>;
    static PlacedBytes NewPlacedBytes(size_t count);

    // The top bytes of each buffer's first samples, which 8-bit reads copy
    // whole: a wave is converted once, not at every read.
    PlacedBytes m_topA;
    PlacedBytes m_topB;
    uint32_t m_topCountA = 0;
    uint32_t m_topCountB = 0;
    bool m_nextIsA = true;
    const void* m_lastDestination = nullptr;
    const int16_t* m_lastServed = nullptr;
};
