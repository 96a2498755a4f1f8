#include "UTlFitterLinear.h"

UTlFitterLinear::UTlFitterLinear(const double& defaultX) : defaultX(defaultX) {}

UTlFitterLinear::~UTlFitterLinear() = default;

void UTlFitterLinear::Add(const double& x, const double& y)
{
    points.emplace_back(x, y);
}

void UTlFitterLinear::Clear()
{
    // The storage stays: callers refill the same fitter step after step.
    points.clear();
}

bool UTlFitterLinear::IsEmpty() const
{
    return points.empty();
}

double UTlFitterLinear::GetX(const double& y) const
{
    if (points.size() < 2)
        return defaultX;
    const double n = static_cast<double>(points.size());
    double sumX = 0.0;
    double sumY = 0.0;
    for (const auto& [x, yPoint] : points) {
        sumX += x;
        sumY += yPoint;
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    double sxy = 0.0;
    double sxx = 0.0;
    for (const auto& [x, yPoint] : points) {
        sxy += (x - meanX) * (yPoint - meanY);
        sxx += (x - meanX) * (x - meanX);
    }
    // Points sharing one x leave sxx at 0: the answer is then not a number,
    // which tells the caller that no line exists.
    const double slope = sxy / sxx;
    const double intercept = meanY - slope * meanX;
    return (y - intercept) / slope;
}
