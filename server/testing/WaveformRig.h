#pragma once

#include "IS_Waveform.h"
#include "MVP_TraceDataReply.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A waveform over a plain buffer: slots of `segments` segments of `samples`
// samples of `sampleSize` bytes, 16-byte segment headers, laid out.
class WaveformRig
{
public:
    WaveformRig(int32_t sampleSize, int32_t segments, int32_t samples, int32_t bits = 14,
                int32_t slotCount = 2);

    template <typename Sample> void Set(int32_t segment, int32_t slot, int32_t index, Sample value)
    {
        std::memcpy(waveform.Data(segment, slot) + index * sizeof(Sample), &value, sizeof(Sample));
    }
    void SetAcquisition(int32_t slot, int32_t number);
    void SetReal(int32_t slot, size_t offset, double value);

private:
    uint64_t m_dataSize;
    uint64_t m_headerSize;
    std::vector<uint8_t> m_buffer;
    MVP_TraceDataReply::TraceMetaData::Image m_template;

public:
    IS_Waveform waveform;
};
