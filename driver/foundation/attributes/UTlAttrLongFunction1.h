#pragma once

#include "UTlAttrLongA.h"
#include "UTlAttrFunctionT.h"

// A 32-bit attribute read and written through member functions of an owner object that take one stored
// argument by reference.
template <typename T, typename A>
class UTlAttrLongFunction1
    : public UTlAttrFunctionT<UTlAttrLongA, T, UTlAttrFunctionSetterOrder::ValueFirst, const A&>
{
    using Body = UTlAttrFunctionT<UTlAttrLongA, T, UTlAttrFunctionSetterOrder::ValueFirst, const A&>;

public:
    using Body::Body;
};
