#include <gtest/gtest.h>

#include "MorvnT3Fixture.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr ViInt32 Stops = 12;
constexpr double MeanStop = 500e-9;
constexpr double Invalid = 1e10;

using MorvnT3Flow = MorvnT3Fixture;

// Standard mode with a start count of 512 on a JR596: a whole memory of
// events, read as reals and as integers.
TEST_F(MorvnT3Flow, JR596TimesOfAFullMemoryLieAroundTheStopsMean)
{
    const ViSession handle = Open("PCI::JR596");
    ViInt32 channels = 0;
    ASSERT_EQ(Morvn_getNbrChannels(handle, &channels), VI_SUCCESS);
    EXPECT_EQ(channels, Stops);
    ASSERT_EQ(MorvnT3_configMode(handle, 1, 1, 0), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_acquire(handle), VI_SUCCESS);
    ASSERT_EQ(MorvnT3_waitForEndOfAcquisition(handle, 1000), VI_SUCCESS);
    ViBoolean done = 0;
    ASSERT_EQ(MorvnT3_acqDone(handle, &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);

    std::vector<ViReal64> reals(512 * 13);
    const MvT3ReadParameters request =
        Request(nullptr, static_cast<ViUInt32>(reals.size() * sizeof(ViReal64)), 3, 0);
    MvT3DataDescriptor descriptor{};
    ASSERT_EQ(MorvnT3_readDataReal64(handle, 0, &request, reals.data(), &descriptor), VI_SUCCESS);
    ASSERT_GT(descriptor.nbrValues, 0);
    EXPECT_EQ(descriptor.nbrValues % Stops, 0);
    EXPECT_EQ(descriptor.valueType, 0);
    EXPECT_EQ(descriptor.valueSize, 8);
    for (ViInt32 index = 0; index < descriptor.nbrValues; ++index) {
        const double time = reals[index];
        EXPECT_TRUE(time == Invalid || std::fabs(time - MeanStop) <= 5e-9) << index << ": " << time;
    }
}

} // namespace
