#include "WaveformRig.h"

#include "DescriptorTemplate.h"
#include "MVP_LittleEndian.h"

#include <gtest/gtest.h>

WaveformRig::WaveformRig(int32_t sampleSize, int32_t segments, int32_t samples, int32_t bits,
                         int32_t slotCount)
    : m_dataSize(static_cast<uint64_t>(sampleSize) * segments * samples), m_headerSize(16ull * segments),
      m_buffer(slotCount * (480 + m_dataSize + m_headerSize)),
      m_template(DescriptorTemplate(sampleSize, segments, samples)),
      waveform(QStringLiteral("CHS::1::ch1"), m_buffer.data(), m_buffer.data(), m_dataSize, m_headerSize, 480,
               m_template.data(), bits, slotCount, nullptr)
{
    for (int32_t slot = 0; slot < slotCount; ++slot) {
        EXPECT_TRUE(waveform.Allocate(samples, sampleSize, segments, 16, slot));
    }
}

void WaveformRig::SetAcquisition(int32_t slot, int32_t number)
{
    MVP_LittleEndian::PutInt32(waveform.SlotDescriptor(slot) + 4, number);
}

void WaveformRig::SetReal(int32_t slot, size_t offset, double value)
{
    MVP_LittleEndian::PutDouble(waveform.SlotDescriptor(slot) + offset, value);
}
