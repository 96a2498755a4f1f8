#include <gtest/gtest.h>

#include <array>

#include "TRcDesc.h"
#include "TRcTOR866.h"

namespace {

// Both factors are read as signed bytes of the image.
TEST(TRcTOR866, InternalMemoryOfTheDescriptor)
{
    struct Case
    {
        uint32_t demuxFactor;
        uint32_t converters;
        uint64_t samples;
    };
    const Case cases[] = {
        {16, 1, 262144}, {8, 2, 262144}, {4, 4, 262144}, {0, 4, 0}, {0xFF, 2, static_cast<uint64_t>(-32768)},
    };
    for (const Case& c : cases) {
        std::array<int32_t, 128> image{};
        image[36] = static_cast<int32_t>(c.demuxFactor << 16);
        image[37] = static_cast<int32_t>(c.converters);
        TRcDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
        desc.DecodeFromRaw(image.data());
        EXPECT_EQ(c.samples, TRcTOR866::NbrIntSamplesPerChan(desc)) << c.demuxFactor << ' ' << c.converters;
    }
    EXPECT_EQ(1000, TRcTOR866::MaxNbrIntSegments());
}

} // namespace
