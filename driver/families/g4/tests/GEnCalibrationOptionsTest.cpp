#include <gtest/gtest.h>

#include "GEnCalibrationOptions.h"

#include <cstdint>

namespace gen_calibration_options_test {

TEST(GEnCalibrationOptions, TheDefaultRunsTheDmySearchOnTheInternalReference)
{
    EXPECT_EQ(6, GEnCalibrationOptions::Default.GetBits());
    EXPECT_EQ(6, GEnCalibrationOptions::MakeDefault().GetBits());
    EXPECT_TRUE(GEnCalibrationOptions::Default.RunsDmySearch());
    EXPECT_FALSE(GEnCalibrationOptions::Default.UsesStartStopClock());
    EXPECT_EQ(0, GEnCalibrationOptions().GetBits()) << "a fresh object has no option set";

    const struct
    {
        uint8_t bits;
        bool startStop;
        bool search;
    } cases[] = {{6, false, true}, {7, true, true}, {2, false, false}, {1, true, false}, {0xFB, true, false}};
    for (const auto& c : cases) {
        const GEnCalibrationOptions options(c.bits);
        EXPECT_EQ(c.startStop, options.UsesStartStopClock()) << int{c.bits};
        EXPECT_EQ(c.search, options.RunsDmySearch()) << int{c.bits};
    }
}

// The board marks its copy for an external clock; the shared default stays.
TEST(GEnCalibrationOptions, ACopyChangesAloneAndSelfAssignmentKeepsTheBits)
{
    GEnCalibrationOptions copy(GEnCalibrationOptions::Default);
    copy.SetStartStopClock(true);
    EXPECT_EQ(7, copy.GetBits());
    EXPECT_EQ(6, GEnCalibrationOptions::Default.GetBits());
    const GEnCalibrationOptions& self = copy;
    copy = self;
    EXPECT_EQ(7, copy.GetBits());
    copy.SetStartStopClock(false);
    EXPECT_EQ(6, copy.GetBits());
    GEnCalibrationOptions assigned;
    assigned = copy;
    EXPECT_EQ(6, assigned.GetBits());
}

} // namespace gen_calibration_options_test
