#ifndef UTL_ATTR_LONG_FUNCTION_CHAN_H
#define UTL_ATTR_LONG_FUNCTION_CHAN_H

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

#endif
