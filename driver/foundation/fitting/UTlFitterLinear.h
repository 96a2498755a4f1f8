#pragma once

#include "UTlFitLinear.h"

#include <utility>
#include <vector>

// Least-squares line through collected points, asked the other way round:
// which x gives a wanted y.
class UTlFitterLinear
{
public:
    explicit UTlFitterLinear(const double& defaultX);
    virtual ~UTlFitterLinear();

    void Add(const double& x, const double& y);
    void Clear();
    bool IsEmpty() const;
    double GetX(const double& y) const;

    struct Line
    {
        double slope;
        double intercept;
    };
    // The least-squares line through at least two (x, y) pairs. Pairs that
    // share one x leave no line: slope and intercept are then not numbers.
    template <typename Pairs> static Line FitLine(const Pairs& pairs);

private:
    std::vector<std::pair<double, double>> points;
    double defaultX;
};

template <typename Pairs> UTlFitterLinear::Line UTlFitterLinear::FitLine(const Pairs& pairs)
{
    const UTlFitLinear::Sums sums = UTlFitLinear::SumsOf(std::begin(pairs), std::end(pairs));
    const double slope = sums.sxy / sums.sxx;
    return {slope, sums.meanY - slope * sums.meanX};
}
