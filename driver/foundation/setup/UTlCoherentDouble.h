#pragma once

#include "UTlCoherentT.h"
#include "UTlVarDouble.h"

// A real setting with its requested, coherent and saved values; the base's
// value is the coherent one. Only the wrapping attribute adapts it.
class UTlCoherentDouble : public UTlCoherentT<UTlVarDouble>
{
public:
    UTlCoherentDouble(double value = 0.0, double minimum = 0.0, double maximum = 0.0);

    void Init(double value, double minimum, double maximum);
    // Stores the requested value; a NaN is refused.
    DDrStatus Set(double value);
    DDrStatus Mod(double step);

private:
    template <typename Derived, typename Base, typename Var> friend class UTlAttrCoherentT;
    friend class UTlAttrCoherentDouble;
};
