#pragma once

#include "UTlCoherentT.h"
#include "UTlVarEnumLong.h"

// A list setting with its requested, coherent and saved values; the base's
// value is the coherent one. Only the wrapping attribute adapts it.
class UTlCoherentEnumLong : public UTlCoherentT<UTlVarEnumLong>
{
public:
    explicit UTlCoherentEnumLong(int32_t value = 0);

    void Init(int32_t value, int32_t number, const int32_t* values, const char* const* names);

private:
    template <typename Derived, typename Base, typename Var> friend class UTlAttrCoherentT;
    friend class UTlAttrCoherentEnumLong;
};
