#include <gtest/gtest.h>

#include "UTlFitLinear.h"
#include "UTlFitterLinear.h"

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<int32_t, double>>;

TEST(UTlFitLinear, ExactLineAndItsRecord)
{
    const Points points{{1000, 80.0}, {2000, 100.0}, {3000, 120.0}};
    const UTlFitLinear fit = MakeFitLinear(points.begin(), points.end(), 2559.0);
    EXPECT_EQ(fit.n, 3);
    EXPECT_DOUBLE_EQ(fit.slope, 0.02);
    EXPECT_DOUBLE_EQ(fit.intercept, 60.0);
    EXPECT_DOUBLE_EQ(fit.sxxPerN, 2e6 / 3);
    EXPECT_DOUBLE_EQ(fit.sxyPerN, 4e4 / 3);
    EXPECT_EQ(fit.fallback, 2559.0);
}

// All points at one code: the line fit answers slope 0 and the mean as its
// intercept, where the inverse fitter's line is not a number.
TEST(UTlFitLinear, OneCodeAndNoPoints)
{
    const Points same{{2559, 90.0}, {2559, 110.0}};
    const UTlFitLinear fit = MakeFitLinear(same.begin(), same.end(), 7.0);
    EXPECT_EQ(fit.n, 2);
    EXPECT_EQ(fit.slope, 0.0);
    EXPECT_EQ(fit.sxxPerN, 0.0);
    EXPECT_DOUBLE_EQ(fit.intercept, 100.0);
    EXPECT_TRUE(std::isnan(UTlFitterLinear::FitLine(same).slope));

    const Points none;
    const UTlFitLinear empty = MakeFitLinear(none.begin(), none.end(), 7.0);
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.slope, 0.0);
    EXPECT_EQ(empty.intercept, 0.0);
    EXPECT_EQ(empty.fallback, 7.0);
}

// Where the codes differ, both fits give the same line on random points.
TEST(UTlFitLinear, AgreesWithTheInverseFittersLine)
{
    std::mt19937 random(13);
    std::uniform_int_distribution<int32_t> code(0, 4095);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int run = 0; run < 50; ++run) {
        Points points;
        std::vector<std::pair<double, double>> reals;
        const int count = 2 + run % 9;
        for (int k = 0; k < count; ++k) {
            const int32_t x = code(random);
            const double y = 0.05 * x + 20 + noise(random);
            points.emplace_back(x, y);
            reals.emplace_back(x, y);
        }
        const UTlFitLinear fit = MakeFitLinear(points.begin(), points.end(), 0.0);
        const UTlFitterLinear::Line line = UTlFitterLinear::FitLine(reals);
        if (fit.sxxPerN != 0.0) {
            EXPECT_EQ(fit.slope, line.slope);
            EXPECT_EQ(fit.intercept, line.intercept);
        }
    }
}

} // namespace
