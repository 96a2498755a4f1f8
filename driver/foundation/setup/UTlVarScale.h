#pragma once

#include "UTlVar.h"

class DDrStatus;
class UTlScale;

// A real setting whose legal values are the points of several scales in
// increasing order; a scale may start on the last point of the one before.
// The scales are the caller's array, which must outlive the variable; without
// scales the variable uses one default scale of the points 0 and 1.
class UTlVarScale : public UTlVar
{
public:
    UTlVarScale(double value = 0.0, int32_t nbrScales = 0, const UTlScale* scales = nullptr);

    // A NaN value starts on the first point.
    void Init(double value, int32_t nbrScales, const UTlScale* scales);
    void SetScales(int32_t nbrScales, const UTlScale* scales);
    void GetIndices(double value, int32_t& scaleIndex, int32_t& indexFromTop, int32_t& indexFromBottom) const;
    // Goes to the nearest point; NaN is refused and changes nothing.
    DDrStatus Adapt(double wanted);
    // The value that many points above (positive) or below the point nearest
    // the start value; the variable is not changed.
    double Move(double start, int32_t points) const;

    double Get() const { return m_value; }
    int32_t NbrScales() const { return m_nbrScales; }
    const UTlScale* GetScales() const { return m_scales; }

protected:
    double m_value = 0.0;

private:
    double MoveUp(int32_t scaleIndex, int32_t indexFromTop, int64_t points) const;
    double MoveDown(int32_t scaleIndex, int32_t indexFromBottom, int64_t points) const;

    int32_t m_nbrScales = 0;
    const UTlScale* m_scales = nullptr;
};
