#include "UTlFitterLinear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

TEST(UTlFitterLinear, AnswersTheDefaultWithFewerThanTwoPoints)
{
    UTlFitterLinear fitter(-7.5);
    EXPECT_TRUE(fitter.IsEmpty());
    EXPECT_DOUBLE_EQ(fitter.GetX(3.0), -7.5);
    fitter.Add(1.0, 2.0);
    EXPECT_FALSE(fitter.IsEmpty());
    EXPECT_DOUBLE_EQ(fitter.GetX(100.0), -7.5);
}

TEST(UTlFitterLinear, InvertsTheLineThroughTwoPoints)
{
    UTlFitterLinear fitter(0.0);
    fitter.Add(0.0, 1.0);
    fitter.Add(2.0, 5.0);
    EXPECT_DOUBLE_EQ(fitter.GetX(3.0), 1.0);
    EXPECT_DOUBLE_EQ(fitter.GetX(9.0), 4.0);
}

TEST(UTlFitterLinear, ClearForgetsThePointsButNotTheDefault)
{
    UTlFitterLinear fitter(42.0);
    fitter.Add(0.0, 1.0);
    fitter.Add(2.0, 5.0);
    fitter.Clear();
    EXPECT_TRUE(fitter.IsEmpty());
    fitter.Add(3.0, 3.0);
    EXPECT_DOUBLE_EQ(fitter.GetX(3.0), 42.0);
}

TEST(UTlFitterLinear, PointsOnOneVerticalGiveNotANumber)
{
    UTlFitterLinear fitter(0.0);
    fitter.Add(2.0, 1.0);
    fitter.Add(2.0, 4.0);
    EXPECT_TRUE(std::isnan(fitter.GetX(2.0)));
}

// The mean of several equal x rounds away from them for most values (three
// times 0.1 sum to 0.30000000000000004): the points still lie on one
// vertical and give no line, not a slope made of rounding.
TEST(UTlFitterLinear, PointsOnOneVerticalAtAnyXGiveNotANumber)
{
    struct Case
    {
        double x;
        int count;
    };
    const Case cases[] = {{0.1, 3},
                          {6.8891836522136112e-06, 6},
                          {0.00010823009546424308, 5},
                          {1433155723793794.5, 6},
                          {-0.7, 7}};
    for (const Case& c : cases) {
        UTlFitterLinear fitter(0.0);
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < c.count; ++i) {
            const double y = 1.0 + i * i;
            fitter.Add(c.x, y);
            points.emplace_back(c.x, y);
        }
        EXPECT_TRUE(std::isnan(fitter.GetX(2.0))) << c.x;
        // The line record of the same points takes slope 0 and the mean y.
        const UTlFitLinear fit = MakeFitLinear(points.begin(), points.end(), 0.0);
        EXPECT_EQ(fit.slope, 0.0) << c.x;
        EXPECT_EQ(fit.sxxPerN, 0.0) << c.x;
        EXPECT_DOUBLE_EQ(fit.intercept, UTlFitLinear::SumsOf(points.begin(), points.end()).meanY) << c.x;
    }
}

TEST(UTlFitterLinear, RecoversTheLineUnderNoise)
{
    std::mt19937 generator(1234);
    std::normal_distribution<double> noise(0.0, 0.05);
    UTlFitterLinear fitter(0.0);
    const double slope = 2.5;
    const double intercept = -1.25;
    for (int i = 0; i < 200; ++i) {
        const double x = i * 0.1;
        fitter.Add(x, slope * x + intercept + noise(generator));
    }
    // 200 points with sigma 0.05 over x in [0, 20): the inverted x of a
    // y near the middle lands within a few thousandths.
    EXPECT_NEAR(fitter.GetX(slope * 10.0 + intercept), 10.0, 0.01);
}
