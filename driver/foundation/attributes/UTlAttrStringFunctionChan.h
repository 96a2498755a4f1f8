#pragma once

#include "UTlAttrStringA.h"
#include "UTlAttrFunctionT.h"

// A text attribute read and written through member functions of an owner object that take the channel
// number first.
template <typename T>
class UTlAttrStringFunctionChan
    : public UTlAttrFunctionT<UTlAttrStringA, T, UTlAttrFunctionSetterOrder::ArgumentFirst, int32_t>
{
    using Body = UTlAttrFunctionT<UTlAttrStringA, T, UTlAttrFunctionSetterOrder::ArgumentFirst, int32_t>;

public:
    using Body::Body;
};
