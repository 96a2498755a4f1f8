#pragma once

#include "UTlAttrDoubleA.h"
#include "UTlAttrFunctionT.h"

// A real attribute read and written through member functions of an owner object.
template <typename T>
class UTlAttrDoubleFunction
    : public UTlAttrFunctionT<UTlAttrDoubleA, T, UTlAttrFunctionSetterOrder::ValueFirst>
{
    using Body = UTlAttrFunctionT<UTlAttrDoubleA, T, UTlAttrFunctionSetterOrder::ValueFirst>;

public:
    using Body::Body;
};
