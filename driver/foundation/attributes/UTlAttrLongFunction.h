#pragma once

#include "UTlAttrLongA.h"
#include "UTlAttrFunctionT.h"

// A 32-bit attribute read and written through member functions of an owner object.
template <typename T>
class UTlAttrLongFunction : public UTlAttrFunctionT<UTlAttrLongA, T, UTlAttrFunctionSetterOrder::ValueFirst>
{
    using Body = UTlAttrFunctionT<UTlAttrLongA, T, UTlAttrFunctionSetterOrder::ValueFirst>;

public:
    using Body::Body;
};
