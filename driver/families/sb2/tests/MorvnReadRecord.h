#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "MvDrvD1Acquisition.h"
#include "TestRcReadout.h"

// One record of a channel read through the C interface in a standard read,
// from its first sample on, into the whole of `data`.
template <typename Sample>
ViStatus MorvnReadRecord(ViSession handle, ViInt32 channel, MvReadType type, ViInt32 samples,
                         std::vector<Sample>& data, MvDataDescriptor& descriptor, ViInt32 firstSample = 0)
{
    MvSegmentDescriptor segment{};
    MvReadParameters request = TestRcReadout::Request(type, ReadModeStdW, 1, samples);
    request.firstSample = firstSample;
    request.dataArraySize = static_cast<ViInt32>(data.size() * sizeof(Sample));
    request.segDescArraySize = sizeof(MvSegmentDescriptor);
    return MorvnD1_readData(handle, channel, &request, data.data(), &descriptor, &segment);
}

// One record of a channel in 16-bit codes and in volts: the volts are the
// same codes times the gain less the offset.
inline void ExpectCodesAndVoltsAgree(ViSession handle, ViInt32 channel, ViInt32 kept)
{
    std::vector<ViInt16> codes(static_cast<size_t>(kept) + 64);
    MvDataDescriptor descriptor{};
    ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadInt16, kept, codes, descriptor));
    ASSERT_EQ(kept, descriptor.nbrReturnedSamples);
    ASSERT_NE(0.0, descriptor.vGain);
    std::vector<ViReal64> volts(static_cast<size_t>(kept));
    MvDataDescriptor real{};
    ASSERT_EQ(VI_SUCCESS, MorvnReadRecord(handle, channel, ReadReal64, kept, volts, real));
    ASSERT_EQ(kept, real.nbrReturnedSamples);
    EXPECT_EQ(descriptor.vGain, real.vGain);
    EXPECT_EQ(descriptor.vOffset, real.vOffset);
    for (ViInt32 i = 0; i < kept; ++i) {
        const ViInt16 code = codes[static_cast<size_t>(descriptor.indexFirstPoint + i)];
        ASSERT_DOUBLE_EQ(descriptor.vGain * code - descriptor.vOffset,
                         volts[static_cast<size_t>(real.indexFirstPoint + i)])
            << "channel " << channel << " sample " << i;
    }
}
