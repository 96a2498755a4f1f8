// Simulated modules joined into one instrument keep the options their master
// was opened with: a calibration of the joined instrument calibrates the
// simulated inputs of every module, as it did for each module alone.
#include <gtest/gtest.h>

#include <vector>

#include "MorvnLibraryFixture.h"
#include "MvDrvD1Acquisition.h"
#include "MvDrvD1Service.h"
#include "MvStatusCodes.h"

namespace morvn_d1_joined_calibration_test {

class MorvnD1JoinedCalibration : public MorvnLibraryFixture
{
};

TEST_F(MorvnD1JoinedCalibration, CalibratesEveryChannelOfTheJoinedModules)
{
    std::vector<ViSession> modules(2);
    for (ViSession& module : modules) {
        const ViStatus open = MorvnD1_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE,
                                                      "simulate=1,CalSim=1,Cal=0,NoSleep=1", &module);
        // An opening after the first may answer that it had no access to
        // the simulated device, and opens all the same.
        ASSERT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << open;
    }
    ViSession joined = 0;
    ASSERT_EQ(VI_SUCCESS, MorvnD1_multiInstrDefine(modules.data(), 2, modules[0], &joined));
    ViInt32 channels = 0;
    ASSERT_EQ(VI_SUCCESS, Morvn_getNbrChannels(joined, &channels));
    ASSERT_EQ(8, channels);
    // A fast calibration (type 4) stamps every channel as a full one does,
    // in a fraction of its time.
    ASSERT_EQ(VI_SUCCESS, MorvnD1_calibrateEx(joined, 4, 0, 0));
    for (ViInt32 channel = 1; channel <= channels; ++channel) {
        ViInt32 stamp = 0;
        ViBoolean required = VI_TRUE;
        EXPECT_EQ(VI_SUCCESS, Morvn_getAttributeLong(joined, channel, "calTimestamp", &stamp)) << channel;
        EXPECT_NE(0, stamp) << channel;
        EXPECT_EQ(VI_SUCCESS, Morvn_calRequired(joined, channel, &required)) << channel;
        EXPECT_EQ(VI_FALSE, required) << channel;
    }
}

} // namespace morvn_d1_joined_calibration_test
