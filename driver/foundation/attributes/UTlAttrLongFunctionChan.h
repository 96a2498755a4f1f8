#pragma once

#include "UTlAttrLongA.h"
#include "UTlAttrFunctionT.h"

// A 32-bit attribute read and written through member functions of an owner object that take the channel
// number first.
template <typename T>
class UTlAttrLongFunctionChan
    : public UTlAttrFunctionT<UTlAttrLongA, T, UTlAttrFunctionSetterOrder::ArgumentFirst, int32_t>
{
    using Body = UTlAttrFunctionT<UTlAttrLongA, T, UTlAttrFunctionSetterOrder::ArgumentFirst, int32_t>;

public:
    using Body::Body;
};
