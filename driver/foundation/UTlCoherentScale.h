#ifndef UTL_COHERENT_SCALE_H
#define UTL_COHERENT_SCALE_H

#include "UTlVarScale.h"

// A setting on scales with its requested, coherent and saved values; the
// base's value is the coherent one. Only the wrapping attribute adapts it.
class UTlCoherentScale : public UTlVarScale
{
public:
    UTlCoherentScale(double value = 0.0, int32_t nbrScales = 0, const UTlScale* scales = nullptr);

    void Init(double value, int32_t nbrScales, const UTlScale* scales);
    using UTlVarScale::Get;
    double Get(const Status& status) const;
    // Stores the requested value; a NaN is refused.
    DDrStatus Set(double value);
    DDrStatus Mod(int32_t points);

private:
    template <typename Derived, typename Base, typename Var> friend class UTlAttrCoherentT;
    friend class UTlAttrCoherentScale;

    double m_requested = 0.0;
    double m_saved = 0.0;
};

#endif
