#pragma once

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
    const double n = static_cast<double>(pairs.size());
    double sumX = 0.0;
    double sumY = 0.0;
    for (const auto& [x, y] : pairs) {
        sumX += x;
        sumY += y;
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    double sxy = 0.0;
    double sxx = 0.0;
    for (const auto& [x, y] : pairs) {
        sxy += (x - meanX) * (y - meanY);
        sxx += (x - meanX) * (x - meanX);
    }
    const double slope = sxy / sxx;
    return {slope, meanY - slope * meanX};
}
