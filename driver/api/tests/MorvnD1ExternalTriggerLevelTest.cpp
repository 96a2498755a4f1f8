#include <gtest/gtest.h>

#include "MorvnLibraryFixture.h"
#include "MvDrvD1Config.h"
#include "MvDrvD1Service.h"
#include "MvDrvD1Trigger.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"

#include <string>

// The level range of the first external trigger input (channel -1) of
// simulated models opened through the C interface. Where the input goes
// through a front end of its own, with a channel setup, the range is half
// that setup's full scale in millivolts and follows it; elsewhere it is half
// the external range of the trigger descriptor.
namespace morvn_d1_external_trigger_level_test {

struct Model
{
    const char* name;
    // Half the range at the open, in millivolts.
    double range;
    // The range once the input's full scale is 0.5 V; 0 where the input has
    // no full scale of its own.
    double rangeAtHalfVolt;
};

struct Levels
{
    ViInt32 coupling = -1;
    ViInt32 slope = -1;
    ViReal64 first = 0.0;
    ViReal64 second = 0.0;
};

class MorvnD1ExternalTriggerLevel : public MorvnLibraryFixture
{
protected:
    static double Range(ViSession handle)
    {
        ViReal64 range = -1.0;
        EXPECT_EQ(MorvnD1_getInstrumentInfo(handle, "TRIGLEVELRANGE-1", &range), VI_SUCCESS);
        return range;
    }

    static Levels Read(ViSession handle)
    {
        Levels read;
        EXPECT_EQ(MorvnD1_getTrigSource(handle, -1, &read.coupling, &read.slope, &read.first, &read.second),
                  VI_SUCCESS);
        return read;
    }

    // A level within the range is taken as asked; one beyond it comes back
    // at the limit, with the warning.
    static void ExpectLevelsWithin(ViSession handle, double range)
    {
        EXPECT_EQ(MorvnD1_configTrigSource(handle, -1, 0, 1, range / 2, -range), VI_SUCCESS);
        Levels read = Read(handle);
        EXPECT_EQ(read.coupling, 0);
        EXPECT_EQ(read.slope, 1);
        EXPECT_EQ(read.first, range / 2);
        EXPECT_EQ(read.second, -range);
        EXPECT_EQ(MorvnD1_configTrigSource(handle, -1, 0, 0, 2 * range + 1, -2 * range - 1),
                  MORVANE_WARN_SETUP_ADAPTED);
        read = Read(handle);
        EXPECT_EQ(read.first, range);
        EXPECT_EQ(read.second, -range);
    }
};

TEST_F(MorvnD1ExternalTriggerLevel, TheRangeIsHalfTheInputsFullScaleWhereItHasOne)
{
    // One model of each family whose external input has a front end of its
    // own (0.5 V to 5 V, 5 V at the open); the KX996 and FRT3066 take
    // their ranges of 6000 and 10000 from the descriptor.
    const Model models[] = {
        {"KX823", 2500.0, 250.0},  {"KX396", 2500.0, 250.0}, {"HQ896", 2500.0, 250.0},
        {"KX858", 2500.0, 250.0},  {"KX388", 2500.0, 250.0}, {"KV839", 2500.0, 250.0},
        {"KOB767", 2500.0, 250.0}, {"HZ896", 2500.0, 250.0}, {"WZ896", 2500.0, 250.0},
        {"KX996", 3000.0, 0.0},    {"FRT3066", 5000.0, 0.0},
    };
    for (const Model& model : models) {
        SCOPED_TRACE(model.name);
        const ViSession handle = OpenSimulated((std::string("PCI::") + model.name).c_str());
        EXPECT_EQ(Range(handle), model.range);
        ExpectLevelsWithin(handle, model.range);
        if (model.rangeAtHalfVolt != 0.0) {
            // The input's impedance belongs to its channel setup.
            ViInt32 impedance = -1;
            EXPECT_EQ(Morvn_getAttributeLong(handle, -1, "chImpedance", &impedance), VI_SUCCESS);
            EXPECT_EQ(impedance, 2);
            // Levels set at 5 V are brought within the smaller range.
            EXPECT_EQ(MorvnD1_configVertical(handle, -1, 0.5, 0.0, 3, 0), VI_SUCCESS);
            EXPECT_EQ(Range(handle), model.rangeAtHalfVolt);
            const Levels read = Read(handle);
            EXPECT_EQ(read.first, model.rangeAtHalfVolt);
            EXPECT_EQ(read.second, -model.rangeAtHalfVolt);
            ExpectLevelsWithin(handle, model.rangeAtHalfVolt);
        }
        EXPECT_EQ(Morvn_close(handle), VI_SUCCESS);
    }
}

} // namespace morvn_d1_external_trigger_level_test
