#pragma once

#include "UTlAttrDoubleA.h"
#include "UTlAttrFunctionT.h"

// A real attribute read and written through member functions of an owner object that take one stored
// argument by reference.
template <typename T, typename A>
class UTlAttrDoubleFunction1
    : public UTlAttrFunctionT<UTlAttrDoubleA, T, UTlAttrFunctionSetterOrder::ValueFirst, const A&>
{
    using Body = UTlAttrFunctionT<UTlAttrDoubleA, T, UTlAttrFunctionSetterOrder::ValueFirst, const A&>;

public:
    using Body::Body;
};
