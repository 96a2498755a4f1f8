#include "UTlNearestRounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <stdexcept>

namespace nearest_rounding_test {

struct Reading
{
    double third = 0.0;
    int inside = -1;
    int afterNested = -1;
    int after = -1;
    int afterThrow = -1;
};

Reading ReadIn(int mode)
{
    const int saved = std::fegetround();
    std::fesetround(mode);
    Reading reading;
    {
        const UTlNearestRounding rounding;
        reading.inside = std::fegetround();
        reading.third = rounding.Pass(rounding.Pass(1.0) / rounding.Pass(3.0));
        {
            const UTlNearestRounding nested;
        }
        reading.afterNested = std::fegetround();
    }
    reading.after = std::fegetround();
    try {
        const UTlNearestRounding rounding;
        throw std::runtime_error("left early");
    } catch (const std::runtime_error&) {
        reading.afterThrow = std::fegetround();
    }
    std::fesetround(saved);
    return reading;
}

// A third is 0.33333333333333331 to nearest and one unit of the last place
// more rounding upward: the guard divides as to nearest in every mode of
// the caller, and gives the caller's mode back when its scope ends, after a
// nested guard and when an exception leaves it.
TEST(UTlNearestRounding, RoundsToNearestInItsScopeAndGivesTheModeBack)
{
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        const Reading reading = ReadIn(mode);
        EXPECT_EQ(0.33333333333333331, reading.third) << "mode " << mode;
        EXPECT_EQ(FE_TONEAREST, reading.inside) << "mode " << mode;
        EXPECT_EQ(FE_TONEAREST, reading.afterNested) << "mode " << mode;
        EXPECT_EQ(mode, reading.after);
        EXPECT_EQ(mode, reading.afterThrow);
    }
}

} // namespace nearest_rounding_test
