#pragma once

#include "UTlAttrDoubleA.h"
#include "UTlAttrFunctionT.h"

// A real attribute read and written through member functions of an owner object that take the channel
// number first.
template <typename T>
class UTlAttrDoubleFunctionChan
    : public UTlAttrFunctionT<UTlAttrDoubleA, T, UTlAttrFunctionSetterOrder::ArgumentFirst, int32_t>
{
    using Body = UTlAttrFunctionT<UTlAttrDoubleA, T, UTlAttrFunctionSetterOrder::ArgumentFirst, int32_t>;

public:
    using Body::Body;
};
