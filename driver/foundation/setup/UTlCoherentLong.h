#pragma once

#include "UTlCoherentT.h"
#include "UTlVarLong.h"

// A signed 32-bit setting with its requested, coherent and saved values; the
// base's value is the coherent one. Only the wrapping attribute adapts it.
class UTlCoherentLong : public UTlCoherentT<UTlVarLong>
{
public:
    UTlCoherentLong(int32_t value = 0, int32_t minimum = 0, int32_t maximum = 0, int32_t modulo = 1);

    void Init(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo);
    // Asks for the coherent value moved by a step; nothing is adapted here.
    DDrStatus Mod(int32_t step);

private:
    template <typename Derived, typename Base, typename Var> friend class UTlAttrCoherentT;
    friend class UTlAttrCoherentLong;
};
