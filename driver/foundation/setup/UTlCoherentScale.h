#pragma once

#include "UTlCoherentT.h"
#include "UTlVarScale.h"

// A setting on scales with its requested, coherent and saved values; the
// base's value is the coherent one. Only the wrapping attribute adapts it.
class UTlCoherentScale : public UTlCoherentT<UTlVarScale>
{
public:
    UTlCoherentScale(double value = 0.0, int32_t nbrScales = 0, const UTlScale* scales = nullptr);

    void Init(double value, int32_t nbrScales, const UTlScale* scales);
    // Stores the requested value; a NaN is refused.
    DDrStatus Set(double value);
    DDrStatus Mod(int32_t points);

private:
    template <typename Derived, typename Base, typename Var> friend class UTlAttrCoherentT;
    friend class UTlAttrCoherentScale;
};
