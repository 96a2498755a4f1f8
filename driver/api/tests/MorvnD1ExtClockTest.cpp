// The external clock of the library's own simulated digitizers through the
// C interface: a clock and the sampling frequency asked with it.
#include "MorvnLibraryFixture.h"
#include "MvCkState.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Config.h"
#include "MvStatusCodes.h"

#include <string>

namespace morvn_d1_ext_clock_test {

class MorvnD1ExtClock : public MorvnLibraryFixture
{
protected:
    static ViReal64 SamplingFrequency(ViSession handle, ViInt32* type)
    {
        ViReal64 threshold = 0.0;
        ViInt32 delay = 0;
        ViReal64 input = 0.0;
        ViReal64 sampling = 0.0;
        EXPECT_EQ(MorvnD1_getExtClock(handle, type, &threshold, &delay, &input, &sampling), VI_SUCCESS);
        return sampling;
    }
};

// The start-stop clock takes one converter per channel, the other clocks
// those of the combination: a sampling frequency asked together with a new
// clock is matched on the converters of the new clock, so the first request
// gives what the same request repeated gives, and a reachable frequency is
// taken as asked.
TEST_F(MorvnD1ExtClock, AClockAndItsSamplingFrequencyAreTakenTogether)
{
    struct Case
    {
        const char* what;
        ViInt32 from;
        ViInt32 to;
        ViReal64 sampling;
    };
    const Case cases[] = {{"start-stop to continuous", MvCkExtStartStop, MvCkExtContinuous, 25e6},
                          {"start-stop to continuous, faster", MvCkExtStartStop, MvCkExtContinuous, 5e7},
                          {"continuous to start-stop", MvCkExtContinuous, MvCkExtStartStop, 25e6},
                          {"internal to start-stop", MvCkInternal, MvCkExtStartStop, 5e7},
                          {"internal to continuous", MvCkInternal, MvCkExtContinuous, 5e7}};
    for (const char* model : {"PCI::KX823", "PCI::KX396"}) {
        const ViSession handle = OpenSimulated(model);
        ASSERT_NE(handle, 0u) << model;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(model) + ", " + c.what);
            ASSERT_EQ(MorvnD1_configExtClock(handle, MvCkInternal, 0.0, 1, 1e8, 1e8), VI_SUCCESS);
            // Two converters on the first channel.
            const ViStatus combined = MorvnD1_configChannelCombination(handle, 2, 1);
            ASSERT_TRUE(combined == VI_SUCCESS || combined == MORVANE_WARN_SETUP_ADAPTED)
                << std::hex << combined;
            ViInt32 converters = 0;
            ViInt32 used = 0;
            ASSERT_EQ(MorvnD1_getChannelCombination(handle, &converters, &used), VI_SUCCESS);
            ASSERT_EQ(converters, 2);
            const ViStatus from = MorvnD1_configExtClock(handle, c.from, 0.0, 1, 1e8, 1e8);
            ASSERT_TRUE(from == VI_SUCCESS || from == MORVANE_WARN_SETUP_ADAPTED) << std::hex << from;

            EXPECT_EQ(MorvnD1_configExtClock(handle, c.to, 0.0, 1, 1e8, c.sampling), VI_SUCCESS);
            ViInt32 type = -1;
            const ViReal64 first = SamplingFrequency(handle, &type);
            EXPECT_EQ(type, c.to);
            EXPECT_EQ(first, c.sampling);
            EXPECT_EQ(MorvnD1_configExtClock(handle, c.to, 0.0, 1, 1e8, c.sampling), VI_SUCCESS);
            EXPECT_EQ(SamplingFrequency(handle, &type), first);
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_d1_ext_clock_test
