#include "IS_Definitions.h"

const char* IS_Definitions::ClassText(int32_t instrumentClass)
{
    switch (instrumentClass) {
    case UnknownClass:
        return "UnknownClass";
    case D1Class:
        return "D1Class";
    case G2Class:
        return "G2Class";
    case T3Class:
        return "T3Class";
    case IviScopeClass:
        return "IviScopeClass";
    case DDGenClass:
        return "DDGenClass";
    default:
        return nullptr;
    }
}
