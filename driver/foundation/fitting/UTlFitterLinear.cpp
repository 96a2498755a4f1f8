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
    // Points sharing one x give a slope that is not a number, which tells the
    // caller that no line exists.
    const Line line = FitLine(points);
    return (y - line.intercept) / line.slope;
}
