#pragma once

#include "UTlAttrStringA.h"
#include "UTlAttrFunctionT.h"

// A text attribute read and written through member functions of an owner object.
template <typename T>
class UTlAttrStringFunction
    : public UTlAttrFunctionT<UTlAttrStringA, T, UTlAttrFunctionSetterOrder::ValueFirst>
{
    using Body = UTlAttrFunctionT<UTlAttrStringA, T, UTlAttrFunctionSetterOrder::ValueFirst>;

public:
    using Body::Body;
};
