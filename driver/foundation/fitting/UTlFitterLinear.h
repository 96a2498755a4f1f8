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

private:
    std::vector<std::pair<double, double>> points;
    double defaultX;
};
